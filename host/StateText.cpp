/*
 * Walks the chunks of a saved state file header by header, takes the first whose ID equals its
 * product ID, and undoes its base64 and raw deflate to return the JSON text.
 */
#include "host/StateText.h"

#include <cstring>

#include "platform/aax/AaxChunk.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"

std::optional<std::string> stateJsonFromFile(const std::string& bytes, std::string* error) {
    size_t pos = 0;
    while (pos + sizeof(AaxChunkHeader) <= bytes.size()) {
        AaxChunkHeader h;
        std::memcpy(&h, bytes.data() + pos, sizeof h);
        // The negative test comes first, since size_t would turn -1 into a huge length. The
        // subtraction cannot wrap: the loop condition has already found room for a header.
        if (h.dataSize < 0 || size_t(h.dataSize) > bytes.size() - pos - sizeof h) break;
        // The plug-in's own chunk is stored under its product code.
        if (h.chunkId == h.productId) {
            std::string data = bytes.substr(pos + sizeof h, size_t(h.dataSize));
            data.resize(std::strlen(data.c_str()));   // text up to its NUL; the rest is padding
            auto compressed = kit::base64Decode(data);
            if (!compressed) return *error = "the plug-in chunk is not base64 text", std::nullopt;
            auto json = kit::inflateRaw(*compressed, 64u << 20);
            if (!json) return *error = "the plug-in chunk does not inflate", std::nullopt;
            return json;
        }
        pos += sizeof h + size_t(h.dataSize);
    }
    *error = "no plug-in chunk in the state file";
    return std::nullopt;
}
