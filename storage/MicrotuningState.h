#pragma once
// The instance's tuning state: the scale read from a Scala file (no entries: equal temperament),
// the reference note at which the scale starts, the A4 frequency index and the pitch table the
// engine plays from. Owned by the instance core, saved in the session state as its JSON text.
//
// No lock: the main and GUI threads change it one at a time (the session restore holds the chunk's
// lock; the editor changes it only while no save or restore runs). The engine never reads it
// directly: the core copies the pitch table to the engine between blocks.
#include <string>
#include <string_view>
#include <vector>

// One pitch of a scale: cents, or a ratio numerator/denominator.
struct ScaleEntry {
    enum Type : int { kCents = 0, kRatio = 1 };
    int type = kCents;
    int numerator = 0;    // ratio entries only
    int denominator = 0;  // ratio entries only
    double cents = 0.0;   // cents entries only

    bool operator==(const ScaleEntry&) const = default;
};

class MicrotuningState {
public:
    static constexpr int kDefaultReferenceNote = 69;
    static constexpr int kDefaultA4Index = 4;  // 440 Hz
    // A scale holds at most this many pitches (Scala files declaring more are refused).
    static constexpr int kMaxEntries = 65536;

    // [main thread] Equal temperament, reference note 69, A4 index 4.
    MicrotuningState();
    virtual ~MicrotuningState();
    MicrotuningState(const MicrotuningState&) = default;
    MicrotuningState& operator=(const MicrotuningState&) = default;

    // [main/GUI thread] Scale entries = the other's, then the pitch table is rebuilt; selected
    // file, reference note and A4 index stay.
    virtual void assign(const MicrotuningState& other);
    // [main/GUI thread] The same from a list of entries (none: equal temperament); entries beyond
    // kMaxEntries are dropped.
    virtual void setEntries(std::vector<ScaleEntry> entries);

    // [main thread] The state as pretty JSON text (two-space indentation, CR LF line breaks):
    // "microtuning" (entries), "selected_file", "ref_note", "a4_freq" (the A4 index).
    virtual std::string toJson() const;
    // [main thread] Reads a text made by toJson. Always true: a text that does not parse gives
    // equal temperament, no selected file and both integers 0; a null "ref_note"/"a4_freq" gives
    // its default, an absent one 0.
    virtual bool fromJson(std::string_view text);

    const std::vector<ScaleEntry>& getEntries() const { return entries_; }
    // Number of scale entries; 0 for equal temperament.
    int getEntryCount() const { return static_cast<int>(entries_.size()); }
    // The pitch table: entry count + 1 values in semitones above the scale's start, element 0 = 0,
    // the last the scale's period. Every value is finite.
    const std::vector<float>& getPitchTable() const { return pitchTable_; }

    const std::string& getSelectedFile() const { return selectedFile_; }
    void setSelectedFile(const std::string& path) { selectedFile_ = path; }
    int getReferenceNote() const { return referenceNote_; }
    // Kept within 0..127.
    void setReferenceNote(int note);
    int getA4Index() const { return a4Index_; }
    // Kept within 0..7.
    void setA4Index(int index);
    // A4 = 432 + 2 x index Hz.
    int getA4FrequencyHz() const { return 432 + 2 * a4Index_; }

private:
    void rebuildPitchTable();

    std::vector<ScaleEntry> entries_;
    std::string selectedFile_;
    int referenceNote_ = kDefaultReferenceNote;
    int a4Index_ = kDefaultA4Index;
    std::vector<float> pitchTable_;
};
