#pragma once
// Writes stereo 32-bit float WAV files with libsndfile. The file appears under its name only
// when complete: it is written to a temporary in the same folder and renamed into place.
#include <string>
#include <vector>

bool writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                    int sampleRateHz, std::string* error);
