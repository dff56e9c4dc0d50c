// What the implant and volume render calls take of a viewer implant: its identifier, its
// visibility, its placement element (the implant geometry's "CImplant" node), its solid (copied
// into a volume render record), the raw STL bytes cached when it came from a viewing-state file,
// and the path of its model's STL file in the implant library.
//   IsAsciiStl: the first line (up to 256 characters) holds "solid" and the second "facet" or
//   "endsolid".
//   ParseAsciiStl: each "facet normal" line starts a triangle; its three "vertex" lines fill it (a
//   facet with fewer vertices is dropped); numbers in the C locale.
//   WriteBinaryStl: an 80-byte header beginning with "BINARYSTL" (the rest zero), the 32-bit
//   little-endian facet count, then per facet the normal and three vertices as 12 floats and a
//   zero 16-bit attribute.
//   ReadImplantModelFile: the whole file; "" when it cannot be read. A file whose extension is
//   ".dat" (any case) is an enciphered model: it is deciphered with the data cipher keyed by the
//   data pass phrase setting (app::GetDataPassPhrase, read on every call), and a file that does
//   not decipher to a byte array gives "" (its bytes are never handed out as they are).
//   ElementWithId: the implant's placement element named "CImplant" with the attribute
//   "strImplantId" (the identifier in the thread's ANSI code page), as the library files it.
#pragma once
#include <string>
#include <vector>

#include "geometry/Implant/Implant.h"
#include "nodetree/Node.h"

struct CStlTriangle {
  float normal[3] = {0, 0, 0};
  float vertex[3][3] = {};
};

class CImplantOverlay {
 public:
  CNode ElementWithId() const;

  std::wstring m_strId;
  bool m_bVisible = true;
  CNode m_geometry{"CImplant"};  // the placement element as the implant writes it
  CImplant m_implant;            // the solid a volume render record carries
  std::string m_strRawStl;
  std::wstring m_strModelFile;
};

bool IsAsciiStl(const std::string& bytes);
std::vector<CStlTriangle> ParseAsciiStl(const std::string& text);
std::string WriteBinaryStl(const std::vector<CStlTriangle>& triangles);
std::string ReadImplantModelFile(const std::wstring& strPath);
