// What every fuzz target shares: a private folder as base and temporary folder, and
// message boxes that go nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ReadError.h"

namespace qv::fuzz {

// Sets up the folders and the box sink once; returns the folder (ending in "/").
const std::string& Folder();
// Writes the input as a file in the folder.
void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);
// Writes the input as "<folder>/<stem>.bfe" in the folder (folder may be empty), enciphered
// under the asset key and stored as name, as the game's data build packs it.
void WritePacked(const std::string& folder, const std::string& name, const std::uint8_t* data,
                 std::size_t size);
// Runs a reader; a read error it raises is reported (to the silent boxes), as the game does.
template <class Read>
void ReportingReadErrors(Read&& read) {
    try {
        read();
    } catch (EXEP_BasicErrAtFileRead& error) {
        error.Report();
    }
}
// The bytes of a file of tests/fixtures, for a fixed companion of the fuzzed file.
std::string Fixture(const std::string& name);

}  // namespace qv::fuzz
