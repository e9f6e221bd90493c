/*
 * Has libuuid make a random UUID and write it out in a buffer of 36 characters plus the
 * terminating zero.
 */
#include "platform/kit/Uuid.h"

#include <uuid/uuid.h>

namespace kit {

std::string newUuid() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

}  // namespace kit
