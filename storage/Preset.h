#pragma once
// One synthesizer preset in memory: the 725 normalised parameter values, the name, the descriptive
// metadata and the bookkeeping that ties it to a file or to the workspace database. A plain value
// object: it knows nothing of files, locks or the engine, and has no lock of its own (the bank's
// users serialise access).
#include <memory>
#include <string>
#include <vector>

#include "core/ParameterIndexes.h"

class Bank;

class Preset {
public:
    static constexpr int kMaxParameters = kParameterCount;
    static constexpr int kNameBytes = 25;          // 24 bytes of name and a NUL
    static constexpr int kLegacyNotesBytes = 251;  // 250 bytes of notes and a NUL
    static constexpr int kNoDatabaseId = -2;

    // [any thread] Named "init", legacy notes "no notes", all values 0, count 725.
    Preset();
    Preset(const Preset&) = default;
    Preset& operator=(const Preset&) = default;
    virtual ~Preset();

    // [GUI/main thread] All setters and getters below; indexes outside 0..724 are ignored.
    virtual void setParameter(int index, float value);
    // Copies count values into the parameters from position start (clipped to the 725 positions).
    virtual void setParameters(const float* values, int count, int start);
    virtual float* getParameters();
    virtual const float* getParameters() const;
    virtual void copyParameters(float* out, int count) const;

    virtual void setAuthor(const std::string& text);
    virtual void setVendor(const std::string& text);
    virtual void setIcon(const std::string& base64Png);
    virtual void setNotes(const std::string& text);
    virtual void setTags(const std::vector<std::string>& tags);
    // Clears the tags, then adds text as the only tag unless it is empty.
    virtual void setTag(const std::string& text);
    virtual void setBank(const std::string& text);
    virtual void setFavorite(int favorite);
    virtual void setDatabaseId(int id);
    virtual void setFilePath(const std::string& path);
    virtual void setLocationJson(const std::string& json);
    virtual void setBankIndex(int index);

    virtual const std::string& getAuthor() const;
    virtual const std::string& getVendor() const;
    virtual const std::string& getIcon() const;
    virtual const std::string& getNotes() const;
    virtual const std::vector<std::string>& getTags() const;
    virtual const std::string& getBank() const;
    virtual int isFavorite() const;
    virtual int getDatabaseId() const;
    virtual const std::string& getFilePath() const;
    virtual const std::string& getLocationJson() const;
    virtual int getBankIndex() const;

    // [any thread] 64 upper-case hexadecimal digits: SHA-256 of the compact JSON
    // {"preset":{"params":[...]}} holding int(value x 1000) of parameters 0..719. Tells whether
    // two presets sound the same; stored nowhere.
    virtual std::string contentHash() const;
    virtual int getMaxParameterCount() const;
    virtual void setParameterCount(int count);
    virtual int getParameterCount() const;
    // Brings every value into its parameter's range by the rule the records apply (the bank's
    // records give the kind and words); the records themselves are not touched.
    virtual void clampToParameterRanges(const Bank& bank);
    // Copies name, legacy notes, source type and the first count parameters (all when count is 0).
    virtual void assignCore(const Preset& other, int count);

    // The name keeps at most 24 bytes, cut at a character boundary so a UTF-8 sequence is never
    // split (a split sequence would be invalid text in every file the name reaches).
    virtual void setNameString(const std::string& name);
    virtual void setName(const char* name);
    virtual void setLegacyNotes(const char* notes);
    virtual const char* getName() const;
    virtual const char* getLegacyNotes() const;
    virtual int getSourceType() const;
    virtual void setSourceType(int type);
    virtual void setAllParameters(const float* values);
    virtual int getParametersByteSize() const;
    // The values of other, shared until either preset's values are written: a bank of presets
    // that all hold the defaults keeps one copy of them.
    void shareParameters(const Preset& other);

private:
    // The values, made this preset's own first if another preset shares them.
    float* ownParameters();

    char name_[kNameBytes];
    char legacyNotes_[kLegacyNotesBytes];
    int sourceType_ = 0;
    // kMaxParameters values, never null; shared with copies of this preset (and with presets
    // given them by shareParameters) until one of them is written.
    std::shared_ptr<float[]> parameters_;
    int parameterCount_ = kMaxParameters;
    std::string author_;
    std::string vendor_;
    std::string icon_;
    std::string notes_;
    std::vector<std::string> tags_;
    std::string bank_;
    int favorite_ = 0;
    int databaseId_ = kNoDatabaseId;
    std::string filePath_;
    std::string locationJson_;
    int bankIndex_ = -1;
};
