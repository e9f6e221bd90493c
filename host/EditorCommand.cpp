#include "host/EditorCommand.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "host/CommandLine.h"
#include "host/HostSession.h"
#include "host/OutputFile.h"
#include "host/PlayEnd.h"
#include "host/PluginLibrary.h"
#include "platform/aax/AaxChunk.h"
#include "platform/aax/AaxEditor.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "platform/kit/Json.h"

namespace {

constexpr int kIdleMs = 20;   // the host's GUI timer period

int fail(const std::string& message) {
    std::fprintf(stderr, "zelvo-host: %s\n", message.c_str());
    return 1;
}

struct EditorOptions {
    std::string png;
    int scaleIndex = 0;   // 0: as the instance has it
    int theme = -1;       // -1: as the instance has it
};

bool parse(int argc, char** argv, int i, EditorOptions& o, std::string* error) {
    const OptionValues values(argc, argv);
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--png") {
            if (!values.fileName(i, o.png, error)) return false;
        } else if (a == "--scale") {
            std::string v;
            if (!values.text(i, v, error)) return false;
            if (v == "1") o.scaleIndex = 1;
            else if (v == "1.5") o.scaleIndex = 2;
            else if (v == "2") o.scaleIndex = 3;
            else return *error = "--scale " + v + ": expected 1, 1.5 or 2", false;
        } else if (a == "--theme") {
            double theme = 0;
            if (!values.number(i, 0, 4, "a whole number", theme, error)) return false;
            o.theme = int(theme);
        } else {
            return *error = unknownOption(a), false;
        }
    }
    return true;
}

// The editor settings live in the instance's session state: the host changes them as a session
// restore would, by saving the state, editing the plug-in chunk's JSON and restoring it.
bool applySettings(HostSession& session, const EditorOptions& o, std::string* error) {
    if (o.scaleIndex == 0 && o.theme < 0) return true;
    std::string state;
    if (!session.saveState(state, error)) return false;
    std::string out;
    size_t pos = 0;
    bool found = false;
    while (pos + sizeof(AaxChunkHeader) <= state.size()) {
        AaxChunkHeader h;
        std::memcpy(&h, state.data() + pos, sizeof h);
        if (h.dataSize < 0 || size_t(h.dataSize) > state.size() - pos - sizeof h) return *error = "unreadable saved state", false;
        std::string data = state.substr(pos + sizeof h, size_t(h.dataSize));
        pos += sizeof h + size_t(h.dataSize);
        if (h.chunkId == h.productId) {
            // NUL-terminated base64 of raw-deflated JSON, zero-padded to a multiple of 8 bytes.
            auto compressed = kit::base64Decode(std::string_view(data.c_str()));
            auto text = compressed ? kit::inflateRaw(*compressed, 64u << 20) : std::nullopt;
            if (!text) return *error = "the plug-in chunk does not decode", false;
            std::optional<nlohmann::ordered_json> parsed = kit::parseJson(*text, error);
            if (!parsed) return false;
            nlohmann::ordered_json& json = *parsed;
            if (!json.is_object()) return *error = "the plug-in chunk is not a JSON object", false;
            if (o.scaleIndex) json["gui_scale"] = o.scaleIndex;
            if (o.theme >= 0) json["theme_id"] = o.theme;
            data = kit::base64Encode(kit::deflateRaw(json.dump()));
            data.push_back('\0');
            data.resize((data.size() + 7) / 8 * 8, '\0');
            h.dataSize = int32_t(data.size());
            found = true;
        }
        out.append(reinterpret_cast<const char*>(&h), sizeof h);
        out += data;
    }
    if (!found) return *error = "the saved state holds no plug-in chunk", false;
    return session.loadState(out, error);
}

// The editor draws to a file name and says only whether that worked; it draws into memory here, and
// the program's own writes then say why a target fails (a full disk, a closed pipe).
bool drawToPng(AaxEditor& editor, std::string& bytes, std::string* error) {
    const int memory = ::memfd_create("zelvo-editor-png", MFD_CLOEXEC);
    if (memory < 0) return *error = std::strerror(errno), false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{memory};
    if (!editor.snapshotView(("/proc/self/fd/" + std::to_string(memory)).c_str()))
        return *error = "the editor drew no picture", false;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(memory, buffer, sizeof buffer, at);
        if (n > 0) bytes.append(buffer, size_t(n)), at += n;
        else if (n == 0) break;
        else if (errno != EINTR) return *error = std::strerror(errno), false;
    }
    if (bytes.empty()) return *error = "the editor drew no picture", false;
    return true;
}

}  // namespace

int commandEditor(PluginLibrary& lib, int argc, char** argv, int i) {
    EditorOptions o;
    std::string error;
    if (!parse(argc, argv, i, o, &error)) return failCommandLine(error);
    const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
    AaxCreateProc createGui = effect.findProc(kAaxProcCreateEditor);
    if (!createGui) return fail("the plug-in describes no GUI");
    const AaxInstrumentSetup* variant = nullptr;
    for (const auto& v : effect.variants())
        if (v.inputStem == kAaxStemStereo) variant = &v;
    if (!variant && !effect.variants().empty()) variant = &effect.variants().front();
    if (!variant) return fail("the plug-in describes no variant");
    HostSession session(effect, *variant, 44100.0f);
    if (!session.create(&error)) return fail(error);
    if (!applySettings(session, o, &error)) return fail(error);

    std::unique_ptr<AaxEditor> editor(static_cast<AaxEditor*>(createGui()));
    if (!editor) return fail("the plug-in has no editor");
    editor->attach(session.plugin());
    if (!o.png.empty()) {
        // The picture's folder may be on a file system that stops answering, which holds this thread
        // inside the kernel: the stops are taken aside, so that a second one still ends the run.
        const playend::StopsTakenAside aside;
        if (!aside.unstarted().empty()) return fail(aside.unstarted());
        std::FILE* report = isStandardOutput(o.png) ? stderr : stdout;
        // Drawn before the output is opened: the text drawing's GLib ends the process by a signal when a
        // thread of its own cannot start (the user's limit of threads), and a temporary opened before
        // would be left beside the target.
        editor->openView(nullptr);
        for (int n = 0; n < 3; ++n) editor->onIdle();
        int32_t w = 0, h = 0;
        editor->getViewSize(&w, &h);
        std::string bytes;
        const bool ok = drawToPng(*editor, bytes, &error);
        editor->closeView();
        if (!ok) return fail("cannot draw the editor to " + o.png + ": " + error);
        // The file is made as every output of the program is (a temporary renamed into place), so a
        // target that cannot be written is named with its reason.
        OutputFile png;
        if (!png.open(o.png, &error)) return fail(error);
        std::vector<std::string> notes;
        if (!png.write(bytes.data(), bytes.size(), &error) || !commitTogether({&png}, &error, &notes, true)) return fail(error);
        // Said only once the file is in place, as render says "wrote".
        sayWritten(report, "editor drawn to " + o.png + " (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)\n", notes,
                   o.png);
        return 0;
    }
    // A write to the window's X server after it ended breaks the connection with SIGPIPE, whose default
    // ends the program without a word; ignored, the write fails, the window counts as lost and that is
    // said, as when the break is found by a read. The window path writes no file of its own.
    std::signal(SIGPIPE, SIG_IGN);
    unsigned long topLevel = 0;   // no host window of our own: the editor opens a top-level one
    editor->openView(&topLevel);
    if (!editor->isViewShown()) return fail("cannot open the editor window (is DISPLAY set?)");
    editor->onIdle();
    while (editor->isViewShown()) {
        editor->onIdle();
        session.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    }
    // A window that went with its X server was not closed by the user: said, and not a success.
    const std::string lost = lostDisplayLine(*editor);
    editor->closeView();
    return lost.empty() ? 0 : fail(lost);
}

std::string lostDisplayLine(const AaxEditor& editor) {
    const char* display = editor.lostDisplay();
    return display ? std::string("the editor's X display ") + display + " went away (its X server ended or cut the connection)"
                   : std::string();
}
