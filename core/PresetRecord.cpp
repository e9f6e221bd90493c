/*
 * Builds a preset record's JSON text by adding the fields to one document in a fixed order and
 * emitting it once.
 */
#include "core/PresetRecord.h"

#include "platform/kit/Json.h"

std::string PresetRecord::toJson() const {
    kit::JsonDocument json;
    json.updateString("name", name);
    json.updateInt("type", type);
    json.updateInt("index", bankIndex);
    json.updateString("rel_path", folderPath);
    json.updateString("filename", fileName);
    json.updateBool("factory", isFactory);
    json.updateInt("id", id);
    return json.emit(true);
}
