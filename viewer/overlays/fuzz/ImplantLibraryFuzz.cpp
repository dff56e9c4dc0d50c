// Fuzz harness of the implant library files. The first byte picks the file the rest becomes:
// 0 the standard database list (a model looked up by identifier never resolves outside the data
// folder), 1 the custom implant database, 2 the favourites, 3 an enciphered model file (".dat").
// For the two files the viewer writes, an implant added and removed again leaves the entries as
// they were when the file is in the form the viewer writes (UTF-8 as declared, no zero bytes);
// other files only must not break the reader or the writer.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/Crypto.h"
#include "platform/fs/FileSystem.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/core/ImplantModelFile.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/ImplantDatabase.h"
#include "viewer/overlays/ImplantLibraryFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kUid[] = L"G1";
constexpr wchar_t kNewUid[] = L"fuzz-new-implant";

// Writes the bytes to path, making its folder.
void WriteFile(const std::wstring& path, std::string_view bytes) {
  const std::string narrow = plat::ToNativePath(path);
  std::error_code error;
  fs::create_directories(fs::path(narrow).parent_path(), error);
  const std::string written = orvfuzz::WriteScratch("implant.tmp", bytes);
  fs::rename(written, narrow, error);
  FUZZ_REQUIRE(!error, "cannot place the input at " + narrow);
}

void FuzzDatabaseList(std::string_view bytes) {
  const std::string folder = orvfuzz::FreshScratchFolder("implantdata");
  ViewerGlobals().strImplantDataFolder = plat::FromUtf8(folder);
  const std::wstring list = plat::FromUtf8(orvfuzz::WriteScratch("ImplantDataList.xml", bytes));
  CImplantModelEntry entry;
  if (!LookupImplantModel(list, kUid, entry)) return;
  // A model file where the entry points (when that is inside the data folder), so that the lookup
  // can resolve it.
  fs::path target(folder);
  for (const std::wstring* part : {&entry.strCompany, &entry.strSystem, &entry.strProductLine, &entry.strFileName})
    target /= plat::ToNativePath(*part);
  const std::string inside = fs::path(folder).lexically_normal().string() + "/";
  if (target.lexically_normal().string().rfind(inside, 0) == 0 && target.has_filename())
    WriteFile(plat::FromNativePath(target.string()), "solid");
  const std::wstring found = FindImplantModelFile(list, kUid);
  if (found.empty()) return;
  const std::string resolved = fs::path(plat::ToNativePath(found)).lexically_normal().string();
  FUZZ_REQUIRE(resolved.rfind(inside, 0) == 0, "a model outside the data folder: " + resolved);
  std::string extension = fs::path(resolved).extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension != ".dat") FUZZ_REQUIRE(ReadImplantModelFile(found) == "solid", "the model file reads otherwise");
}

// Strict UTF-8 without zero bytes, opening with the declaration the viewer writes.
bool InWrittenForm(std::string_view bytes) {
  constexpr std::string_view kDeclaration = "<?xml version='1.0' encoding='UTF-8'?>";
  if (bytes.substr(0, kDeclaration.size()) != kDeclaration) return false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t need = c == 0 ? 99 : c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 99;
    if (need == 99 || i + need >= bytes.size()) return false;
    for (std::size_t k = 1; k <= need; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += need + 1;
  }
  return true;
}

void FuzzCustomDatabase(std::string_view bytes) {
  WriteFile(GetCustomImplantDatabasePath(TRUE), bytes);
  CCustomImplantDatabase db;
  FUZZ_REQUIRE(db.m_astrModelUID.size() == db.m_astrDisplayText.size(), "identifiers and texts differ in number");
  const std::vector<std::wstring> before = db.m_astrModelUID;
  if (!before.empty()) FUZZ_REQUIRE(IsCustomImplant(before.front()), "a listed implant is not custom");
  if (std::find(before.begin(), before.end(), kNewUid) != before.end()) return;
  if (db.AddImplant(kNewUid, L"Fuzz", 4.0, 3.5, 8.0, 2.0, 0x00FF00, 0xFF0000, 1.0, 5.0, L"d").empty()) return;
  if (!InWrittenForm(bytes)) {
    db.RemoveImplant(kNewUid);
    return;
  }
  std::vector<std::wstring> expected = before;
  expected.push_back(kNewUid);
  FUZZ_REQUIRE(db.m_astrModelUID == expected, "the added implant is not the last entry");
  FUZZ_REQUIRE(db.RemoveImplant(kNewUid), "the added implant cannot be removed");
  db.Reload();
  FUZZ_REQUIRE(db.m_astrModelUID == before, "adding and removing changed the entries");
}

void FuzzFavourites(std::string_view bytes) {
  WriteFile(GetFavouriteImplantsPath(TRUE), bytes);
  std::vector<std::wstring> favourites;
  LoadFavouriteImplants(favourites);
  const std::vector<std::wstring> before = favourites;
  if (!AddFavouriteImplant(favourites, kNewUid)) return;
  if (!InWrittenForm(bytes)) {
    RemoveFavouriteImplant(favourites, kNewUid);
    return;
  }
  FUZZ_REQUIRE(std::find(favourites.begin(), favourites.end(), kNewUid) != favourites.end(), "the added favourite is missing");
  FUZZ_REQUIRE(RemoveFavouriteImplant(favourites, kNewUid), "the added favourite cannot be removed");
  FUZZ_REQUIRE(favourites == before, "adding and removing changed the favourites");
}

void FuzzEncipheredModel(std::string_view bytes) {
  const std::wstring path = plat::FromUtf8(orvfuzz::WriteScratch("model.dat", bytes));
  ReadImplantModelFile(path);
}

// A text file of the same name enciphered as the library's model files are.
std::string EncipheredText(const std::string& text) {
  const std::wstring plain = plat::FromUtf8(orvfuzz::WriteScratch("model.stl", text));
  const std::wstring enciphered = plat::FromUtf8(orvfuzz::ScratchPath("model-seed.dat"));
  MFC::CCrypto cipher(app::GetDataPassPhrase().c_str());
  return cipher.EncryptFile(plain, enciphered) ? orvfuzz::ReadWhole(plat::ToUtf8(enciphered)) : std::string();
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string_view bytes = orvfuzz::AsText(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: FuzzDatabaseList(bytes); break;
    case 1: FuzzCustomDatabase(bytes); break;
    case 2: FuzzFavourites(bytes); break;
    default: FuzzEncipheredModel(bytes); break;
  }
}

// One file of each kind as the library and the viewer write them.
std::vector<std::string> FuzzSeeds() {
  const std::string list =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ImplantDataList><Manufacturer Company=\"Acme\"><System Name=\"S\">"
      "<ProductLine Type=\"P\"><ProductNumber GUID=\"G0\"><FileName>a.stl</FileName></ProductNumber>"
      "<ProductNumber GUID=\"G1\"><FileName>b.stl</FileName></ProductNumber></ProductLine></System></Manufacturer>"
      "</ImplantDataList>\n";
  const std::string custom = "<?xml version='1.0' encoding='UTF-8'?>\n<ImplantDataList><Manufacturer Company=\"Custom\">"
                             "<System Name=\"Custom\"><ProductLine Type=\"Custom\">" +
                             plat::ToUtf8(BuildCustomImplantElement(kUid, L"One", 4.1, 3.2, 9.0, 1.5, 255, 65280, 1.0, 4.0, L"x")) +
                             "</ProductLine></System></Manufacturer></ImplantDataList>\n";
  const std::string favourites =
      "<?xml version='1.0' encoding='UTF-8'?>\n<ImplantList><Favourite>G0</Favourite><Favourite>G1</Favourite></ImplantList>\n";
  return {std::string(1, '\0') + list, std::string(1, '\1') + custom, std::string(1, '\2') + favourites,
          std::string(1, '\3') + EncipheredText("solid s\nendsolid s\n")};
}
