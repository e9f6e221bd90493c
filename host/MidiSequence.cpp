/*
 * Turns a standard MIDI file, or calls from code, into messages stamped in seconds, with a tempo
 * map beside them. A file's tracks are parsed into one list of tick events, sorted, then walked
 * once to turn ticks into time, tempo events extending the map as they are met. Lookups take the
 * last tempo point at or before a position and count on from it, so the map is never empty and
 * stays in order. Stored seconds are not recomputed: code that builds a sequence adds a tempo
 * change before the messages it should affect.
 */
#include "host/MidiSequence.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "host/InputFile.h"

namespace {

// Reads big-endian numbers and variable-length quantities with bounds checks.
class Reader {
public:
    // Reads the window from begin up to, not including, end. The string is held by reference and
    // must outlive the reader.
    Reader(const std::string& bytes, size_t begin, size_t end) : b_(bytes), pos_(begin), end_(end) {}
    bool atEnd() const { return pos_ >= end_; }
    size_t pos() const { return pos_; }
    bool u8(uint8_t& v) {
        if (pos_ >= end_) return false;
        v = uint8_t(b_[pos_++]);
        return true;
    }
    bool peek(uint8_t& v) const {
        if (pos_ >= end_) return false;
        v = uint8_t(b_[pos_]);
        return true;
    }
    // Most significant byte first: 01 E0 gives 480. A read that fails midway has still consumed
    // the bytes before the end.
    bool be(int bytes, uint32_t& v) {
        v = 0;
        for (int i = 0; i < bytes; ++i) {
            uint8_t x;
            if (!u8(x)) return false;
            v = (v << 8) | x;
        }
        return true;
    }
    // Seven bits per byte, the high bit saying that another follows: 81 48 gives 1 * 128 + 72 =
    // 200.
    bool vlq(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t x;
            if (!u8(x)) return false;
            v = (v << 7) | (x & 0x7F);
            if (!(x & 0x80)) return true;
        }
        return false;   // longer than four bytes: not a valid quantity
    }
    // Compared with what is left rather than by adding to pos_, so a huge length from the file
    // cannot wrap around.
    bool skip(uint32_t n) {
        if (n > end_ - pos_) return false;
        pos_ += n;
        return true;
    }

private:
    const std::string& b_;
    size_t pos_, end_;
};

// Either a tempo change (microsPerQuarter set, length 0) or a channel message (bytes and length
// set), at an absolute tick.
struct TickEvent {
    uint64_t tick;
    int track;
    int order;   // position within its track, so equal ticks keep file order
    bool isTempo;
    uint32_t microsPerQuarter;
    uint8_t bytes[3];
    uint8_t length;
};

int dataBytesFor(uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}

// Appends one track's events to `out`, summing the delta times into absolute ticks. Failures set
// *error and return false through the comma operator, so error must not be null.
bool readTrack(Reader& r, int track, std::vector<TickEvent>& out, std::string* error) {
    uint64_t tick = 0;
    uint8_t running = 0;
    int order = 0;
    while (!r.atEnd()) {
        uint32_t delta;
        if (!r.vlq(delta)) return *error = "bad delta time in track " + std::to_string(track), false;
        tick += delta;
        uint8_t first;
        if (!r.peek(first)) return *error = "track " + std::to_string(track) + " ends inside an event", false;
        if (first == 0xFF) {   // meta event
            r.u8(first);
            uint8_t type;
            uint32_t len;
            if (!r.u8(type) || !r.vlq(len)) return *error = "bad meta event in track " + std::to_string(track), false;
            if (type == 0x51 && len == 3) {
                uint32_t us;
                r.be(3, us);
                if (us == 0) return *error = "tempo of zero microseconds per quarter", false;
                out.push_back({tick, track, order++, true, us, {0, 0, 0}, 0});
            } else if (!r.skip(len)) {
                return *error = "meta event runs past the end of track " + std::to_string(track), false;
            }
            // Whatever follows the end-of-track event in its chunk is ignored.
            if (type == 0x2F) return true;   // end of track
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {   // system exclusive: not passed to the plug-in
            r.u8(first);
            uint32_t len;
            if (!r.vlq(len) || !r.skip(len)) return *error = "bad system exclusive event in track " + std::to_string(track), false;
            // A data byte right after a system exclusive event is an error: the next channel
            // message must bring its own status.
            running = 0;
            continue;
        }
        // Running status: after 90 3C 64, a delta and then 3E 64 make a second note-on. The byte
        // was only peeked at, so a data byte is still there for the loop below.
        uint8_t status = running;
        if (first & 0x80) {
            r.u8(status);
            if (status >= 0xF0) return *error = "unexpected system message in track " + std::to_string(track), false;
            running = status;
        } else if (!running) {
            return *error = "data byte without a status in track " + std::to_string(track), false;
        }
        TickEvent e{tick, track, order++, false, 0, {status, 0, 0}, 1};
        for (int i = 0; i < dataBytesFor(status); ++i) {
            if (!r.u8(e.bytes[1 + i]) || (e.bytes[1 + i] & 0x80))
                return *error = "bad data byte in track " + std::to_string(track), false;
            ++e.length;
        }
        out.push_back(e);
    }
    return true;   // a track without an end-of-track event is accepted
}

}  // namespace

MidiSequence::MidiSequence(double beatsPerMinute) { tempo_.push_back({0.0, 0.0, beatsPerMinute}); }

bool MidiSequence::readFile(const std::string& path, double initialBeatsPerMinute, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    const auto unreadable = [&](const std::string& why) {
        return *error = "cannot read the MIDI file " + path + ": " + why, false;
    };
    // Only a regular file: a FIFO would hold the program until a writer comes, /dev/zero never ends.
    std::string why;
    const std::optional<std::string> bytes = readInputFile(path, &why);
    if (!bytes) return unreadable(why);
    // The reasons below say what is wrong inside the file; the user needs to know which file it is.
    if (!readBytes(*bytes, initialBeatsPerMinute, error)) return *error = path + ": " + *error, false;
    return true;
}

// The sequence is replaced only after the last check that can fail, so a failed read leaves the
// old messages and tempo map as they were.
bool MidiSequence::readBytes(const std::string& bytes, double initialBeatsPerMinute, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    Reader r(bytes, 0, bytes.size());
    uint32_t magic, headerLength, format, tracks, division;
    if (!r.be(4, magic) || magic != 0x4D546864 || !r.be(4, headerLength) || headerLength < 6)
        return *error = "not a standard MIDI file (it does not begin with an MThd header)", false;
    // A header longer than the six bytes known here is accepted and its rest skipped.
    if (!r.be(2, format) || !r.be(2, tracks) || !r.be(2, division) || !r.skip(headerLength - 6))
        return *error = "truncated MIDI file header", false;
    if (format > 1) return *error = "MIDI file type " + std::to_string(format) + " is not supported (types 0 and 1 are)", false;
    if (division == 0) return *error = "MIDI file with a time division of zero", false;

    std::vector<TickEvent> events;
    for (uint32_t t = 0; t < tracks; ++t) {
        uint32_t chunk, length;
        if (!r.be(4, chunk) || !r.be(4, length)) return *error = "missing track " + std::to_string(t), false;
        size_t begin = r.pos();
        if (!r.skip(length)) return *error = "track " + std::to_string(t) + " runs past the end of the file", false;
        // An unknown chunk does not count as a track. At t = 0 the unsigned decrement wraps and
        // the loop's increment brings it back to 0.
        if (chunk != 0x4D54726B) { --t; continue; }   // unknown chunks are skipped
        Reader tr(bytes, begin, begin + length);
        if (!readTrack(tr, int(t), events, error)) return false;
    }
    std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.isTempo != b.isTempo) return a.isTempo;   // a tempo change applies to events at its tick
        if (a.track != b.track) return a.track < b.track;
        return a.order < b.order;
    });

    // SMPTE divisions count frames x subframes per second, independent of tempo.
    const bool smpte = division & 0x8000;
    double ticksPerSecond = 0;
    if (smpte) {
        // The high byte is the negated frame rate: E7 28 is -25 and 40, so 25 * 40 = 1000 ticks
        // per second.
        int fps = -int8_t(division >> 8);
        ticksPerSecond = (fps == 29 ? 29.97 : fps) * (division & 0xFF);
        if (ticksPerSecond <= 0) return *error = "bad SMPTE time division", false;
    }
    const double ticksPerQuarter = smpte ? 0 : double(division);

    messages_.clear();
    tempo_.assign(1, {0.0, 0.0, initialBeatsPerMinute});
    double seconds = 0, quarters = 0;
    uint64_t lastTick = 0;
    for (const TickEvent& e : events) {
        // Each step covers the ticks since the previous event at the tempo in force: with 480
        // ticks per quarter at 120 bpm, 240 ticks add 0.5 quarter and 0.25 s.
        uint64_t dt = e.tick - lastTick;
        double bpm = tempo_.back().beatsPerMinute;
        if (smpte) {
            seconds += dt / ticksPerSecond;
            quarters += dt / ticksPerSecond * bpm / 60.0;
        } else {
            quarters += dt / ticksPerQuarter;
            seconds += dt / ticksPerQuarter * 60.0 / bpm;
        }
        lastTick = e.tick;
        if (e.isTempo) {
            double newBpm = 60e6 / e.microsPerQuarter;
            // A tempo at the very time of the last point overwrites it, so one at tick 0 replaces
            // the initial tempo. 500000 microseconds per quarter give 120 bpm.
            if (tempo_.back().seconds == seconds) tempo_.back().beatsPerMinute = newBpm;
            else tempo_.push_back({seconds, quarters, newBpm});
        } else {
            messages_.push_back({seconds, {e.bytes[0], e.bytes[1], e.bytes[2]}, e.length});
        }
    }
    return true;
}

// At 48000 Hz, 3.9999999999999996 s comes out just under 192000, which floor alone would turn into
// 191999.
int64_t MidiSequence::frameAt(double seconds, double rate) { return int64_t(std::floor(seconds * rate + 1e-9)); }

// With 120 bpm from 0 and 60 bpm from quarter 4 (2 s), quarter 6 is at 2 + 2 * 60 / 60 = 4 s.
double MidiSequence::secondsAtQuarter(double quarters) const {
    const TempoPoint* p = &tempo_.front();
    for (const TempoPoint& t : tempo_)
        if (t.quarters <= quarters) p = &t;
    return p->seconds + (quarters - p->quarters) * 60.0 / p->beatsPerMinute;
}

// Bytes past the third are dropped. Sorting after each addition lets messages be added in any
// order.
void MidiSequence::addAtQuarter(double quarters, std::initializer_list<uint8_t> bytes) {
    TimedMidiMessage m{secondsAtQuarter(quarters), {0, 0, 0}, uint8_t(std::min<size_t>(bytes.size(), 3))};
    std::copy_n(bytes.begin(), m.length, m.bytes);
    messages_.push_back(m);
    sortMessages();
}

// Drops every tempo point at or after this position, so changes must be added in ascending order
// to be kept. Messages already added keep their seconds.
void MidiSequence::addTempoAtQuarter(double quarters, double beatsPerMinute) {
    double s = secondsAtQuarter(quarters);
    tempo_.erase(std::remove_if(tempo_.begin(), tempo_.end(), [&](const TempoPoint& t) { return t.quarters >= quarters; }),
                 tempo_.end());
    // Nothing is left when the position is zero or below: the new tempo then becomes the map's
    // starting point.
    if (tempo_.empty()) s = 0, quarters = 0;
    tempo_.push_back({s, quarters, beatsPerMinute});
}

// Stable, so messages at the same time keep the order they were added in.
void MidiSequence::sortMessages() {
    std::stable_sort(messages_.begin(), messages_.end(),
                     [](const TimedMidiMessage& a, const TimedMidiMessage& b) { return a.seconds < b.seconds; });
}

// The time of the last message, which relies on the list being sorted; 0 when there is none.
double MidiSequence::lengthSeconds() const { return messages_.empty() ? 0.0 : messages_.back().seconds; }

// At the exact time of a change the new tempo already applies.
double MidiSequence::tempoAt(double seconds) const {
    double bpm = tempo_.front().beatsPerMinute;
    for (const TempoPoint& t : tempo_)
        if (t.seconds <= seconds) bpm = t.beatsPerMinute;
    return bpm;
}

// The inverse of secondsAtQuarter: in its example, 4 s gives 4 + (4 - 2) * 60 / 60 = 6 quarters.
double MidiSequence::quartersAt(double seconds) const {
    const TempoPoint* p = &tempo_.front();
    for (const TempoPoint& t : tempo_)
        if (t.seconds <= seconds) p = &t;
    return p->quarters + (seconds - p->seconds) * p->beatsPerMinute / 60.0;
}
