/*
 * Converts the two kinds of preset row into table items through one shared template.
 */
#include "core/TableItem.h"

#include "core/PresetListItem.h"
#include "core/PresetRecord.h"

namespace {
// Works for any row type with these field names, so a field renamed in one struct breaks the build
// here.
template <typename Row>
TableItem fromRow(const Row& row, int32_t folderId, bool current) {
    TableItem item;
    item.id = row.id;
    item.name = row.name;
    item.type = row.type;
    item.isFavorite = row.isFavorite;
    item.isFactory = row.isFactory;
    // A PresetRecord's own dirId is ignored in favour of the argument.
    item.dirId = folderId;
    item.isSelected = current;
    item.isLoaded = current;
    return item;
}
}  // namespace

TableItem TableItem::fromPresetListItem(const PresetListItem& row, int32_t folderId, bool current) {
    return fromRow(row, folderId, current);
}

TableItem TableItem::fromPresetRecord(const PresetRecord& row, int32_t folderId, bool current) {
    return fromRow(row, folderId, current);
}
