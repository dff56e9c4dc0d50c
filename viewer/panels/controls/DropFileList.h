// CDropFileList: file paths in the order added, and the shell's CF_HDROP block built from them: a
// 20-byte DROPFILES header (file list at offset 20, drop point 0,0, non-client flag 0, wide flag 1),
// each path as UTF-16 with a zero character, then a final zero; ((2 x L + 22) / 32 + 1) x 32 bytes
// with L the sum of the paths' lengths plus one each, zero-filled. No duplicate test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CDropFileList {
 public:
  void Add(const std::wstring& path) { m_paths.push_back(path); }
  // Builds the block from the paths (once per list).
  void BuildDropFiles();
  // The block; null before BuildDropFiles.
  const std::uint8_t* GetData() const { return m_block.empty() ? nullptr : m_block.data(); }
  int GetSize() const { return m_iSize; }
  const std::vector<std::wstring>& GetPaths() const { return m_paths; }

 private:
  std::vector<std::wstring> m_paths;
  std::vector<std::uint8_t> m_block;
  int m_iSize = 0;
};
