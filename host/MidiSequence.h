#pragma once
// A sequence of timed MIDI messages with its tempo map, read from a standard MIDI file (types 0
// and 1) or built in code. Times are in seconds from the start; the tempo map turns them into
// quarter notes for the host transport.
#include <cstdint>
#include <string>
#include <vector>

struct TimedMidiMessage {
    double seconds;
    uint8_t bytes[3];
    uint8_t length;
};

struct TempoPoint {
    double seconds;        // where this tempo starts
    double quarters;       // song position there, in quarter notes
    double beatsPerMinute;
};

class MidiSequence {
public:
    // An empty sequence at the given tempo.
    explicit MidiSequence(double beatsPerMinute = 120.0);

    // Reads a standard MIDI file. The tempo before the file's first tempo event is
    // initialBeatsPerMinute. False with a message for anything that is not a readable type 0 or 1 file.
    bool readFile(const std::string& path, double initialBeatsPerMinute, std::string* error);
    // The same from bytes in memory.
    bool readBytes(const std::string& bytes, double initialBeatsPerMinute, std::string* error);

    // Adds a message at a song position in quarter notes, using the tempo map.
    void addAtQuarter(double quarters, std::initializer_list<uint8_t> bytes);
    // Adds a tempo change at a song position in quarter notes (kept in order by position).
    void addTempoAtQuarter(double quarters, double beatsPerMinute);

    const std::vector<TimedMidiMessage>& messages() const { return messages_; }
    double lengthSeconds() const;
    double tempoAt(double seconds) const;
    double quartersAt(double seconds) const;
    double secondsAtQuarter(double quarters) const;
    // The frame at rate where a message at seconds plays: a time that lands on a frame within
    // rounding (song positions summed in steps of 0.8 quarter reach 7.999999999999999, which at
    // 120 bpm is 3.9999999999999996 s) plays on that frame.
    static int64_t frameAt(double seconds, double rate);

private:
    void sortMessages();

    std::vector<TimedMidiMessage> messages_;
    std::vector<TempoPoint> tempo_;
};
