#pragma once
// The language pack: the texts, dialog templates and pictures that the program shows by id, as one resource pack
// in the program folder ("Talqua.pack"), stored scrambled. It is data only: read whole, unscrambled in memory and
// served from there, first in the resource chain; nothing of it is written anywhere or run.
//
// The file, before scrambling (little-endian):
//   8 bytes  "VKLPACK1"
//   u32      file count n (at least 1)
//   n times  u16 name length, the name (UTF-8, a bare file name), u32 data length, the data
// The first file is the pack's text (the resource pack format of the window layer); the others are the pictures
// it names, by their names. Scrambling: byte i (from 0) of the file is stored as the complement of
// (byte + low eight bits of i), modulo 256; unscrambling complements the stored byte and subtracts them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CResourcePack;

constexpr const char* kLanguagePackFile = "Talqua.pack";
// The name of the pack in the resource chain.
constexpr const char* kLanguagePackModule = "Talqua";

struct LanguagePackFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

void ScrambleLanguagePack(std::vector<uint8_t>& bytes);
void UnscrambleLanguagePack(std::vector<uint8_t>& bytes);

// The container of files (the pack text first), not scrambled.
std::vector<uint8_t> EncodeLanguagePack(const std::vector<LanguagePackFile>& files);
// False for a container that is cut, holds no file, or names a file with a path, twice or not at all.
bool DecodeLanguagePack(const uint8_t* data, size_t size, std::vector<LanguagePackFile>& files);
// Encodes, scrambles and writes the pack whole (or not at all).
[[nodiscard]] bool WriteLanguagePack(const std::string& path, const std::vector<LanguagePackFile>& files);

// The pack of a scrambled file, served from memory; null when the file is missing, unreadable or not a pack
// (logged, nothing shown).
std::shared_ptr<CResourcePack> ReadLanguagePack(const std::string& path);
// Puts the program folder's pack first in the resource chain and returns it. Null, with the chain unchanged, when
// there is no usable pack: the ids then come from the packs behind it.
std::shared_ptr<CResourcePack> UseLanguagePack(const std::string& programFolder);
