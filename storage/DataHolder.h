#pragma once
// The description of one kind of file that the user opens, saves or imports through a file dialog:
// the extensions the dialog offers, its titles, the folder it starts in, the default file name,
// which of the three actions the kind supports, and how a chosen file's bytes become program state
// or are produced from it. The file operations drive the dialogs through this interface.
//
// Storage knows no GUI: the extension descriptor is a plain record here, which the file
// operations copy into the toolkit's file selector.
#include <cstddef>
#include <memory>
#include <string>

// [any thread] The whole content of a regular file (UTF-8 path) into out. False, out unspecified,
// when the file cannot be read or holds more than maxBytes: a huge file is refused before it is
// read into memory.
bool readFileWithin(const std::string& path, std::size_t maxBytes, std::string& out);

// One file extension as a file dialog offers it.
struct FileExtensionDescriptor {
    std::string description;  // e.g. "Scala File"
    std::string extension;    // without the dot, e.g. "scl"
    std::string mimeType;     // empty for none
    std::string typeId;       // platform type identifier
};

class DataHolder {
public:
    // Capability bits of getCapabilities.
    enum Capability : int {
        kCanOpen = 2,
        kCanSave = 4,
        kCanImport = 16,
    };

    // [GUI thread] Owns one empty extension descriptor.
    DataHolder();
    DataHolder(const DataHolder&) = delete;
    DataHolder& operator=(const DataHolder&) = delete;

    // [GUI thread] The extension of open and import dialogs; the base gives its empty descriptor.
    virtual const FileExtensionDescriptor& getFileExtension() const;
    // [GUI thread] The extension of the save dialog; the base gives its empty descriptor.
    virtual const FileExtensionDescriptor& getSaveFileExtension() const;
    virtual int getExtraExtensionCount() const;
    virtual const FileExtensionDescriptor& getExtraExtension(int i) const;
    // [GUI thread] Takes the bytes of one chosen file (fileIndex of fileCount chosen together);
    // returns success.
    virtual bool loadData(const char* bytes, std::size_t length, int fileIndex, int fileCount,
                          const std::string& path) = 0;
    // [GUI thread] The bytes to write for the chosen path (outLength receives their count); null
    // for nothing to write.
    virtual const char* saveData(const std::string& path, std::size_t* outLength) = 0;
    // [GUI thread] Folder and texts of the dialogs; the base gives empty texts (dialog defaults).
    virtual std::string getInitialDirectory() const;
    virtual std::string getOpenTitle() const;
    virtual std::string getSaveTitle() const;
    virtual std::string getDefaultSaveName() const;
    virtual std::string getImportTitle() const;
    virtual bool allowsMultipleFiles() const;
    // [GUI thread] Which actions the kind supports: a sum of Capability bits.
    virtual int getCapabilities() const = 0;
    virtual ~DataHolder();

    // [GUI thread] Reads the whole file (UTF-8 path) and hands it to loadData. False, without
    // calling loadData, when the file cannot be read or is larger than kMaxFileBytes.
    virtual bool loadFile(const std::string& path, int fileIndex, int fileCount);

    // Files this large are not of any kind a holder describes; they are not read into memory.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

private:
    std::unique_ptr<FileExtensionDescriptor> extension_;
};
