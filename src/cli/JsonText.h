// Text in the JSON the commands print. JSON text must be Unicode, but a
// file name on Linux is any bytes: a name that is not valid UTF-8 is still
// given losslessly, each of its bytes as the character of the same number
// (U+0000 … U+00FF), with a flag beside it saying so.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace vortana {

bool isValidUtf8(std::string_view text);

// Sets record[key] to `text`; when it is not valid UTF-8, to its bytes as
// characters, and record[key + "_bytes"] to true.
void putText(nlohmann::ordered_json& record, const std::string& key, const std::string& text);

// The start of a picture's record: its place among all the inputs, and its
// name ("-" for standard input).
nlohmann::ordered_json pictureRecord(std::size_t index, const std::filesystem::path& input);

// One record as one line of output (JSON Lines).
std::string jsonLine(const nlohmann::ordered_json& record);

}  // namespace vortana
