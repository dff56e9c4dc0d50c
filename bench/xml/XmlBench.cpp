// CXmlDocument against libxml2 on the same input: parsing a 20 MB state-like document (from memory
// and from its file) and series of 10,000 edits (building a document, and editing a parsed 1 MB
// document at random elements). libxml2 edits its tree and serialises it at the end; our document
// text is the finished file content after every edit.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// Objects as the viewers write them, repeated up to the given size in bytes.
std::string MakeDocument(std::size_t bytes) {
  std::string s = "<?xml version='1.0' encoding='UTF-8'?>\r\n<Series>\r\n";
  std::mt19937 rng(1);
  // The size is tested before each object and an object is appended whole, so the result runs past
  // the requested bytes by up to one object plus the closing tag.
  for (int i = 0; s.size() < bytes; ++i) {
    char buf[512];
    // The counter is cut to four hex digits in the uid, so object 65536 gets 0000 there again,
    // while the name and the note print it in full. The entities and the multi-byte UTF-8 make
    // both parsers decode more than plain ASCII.
    plat::FormatTo(buf, sizeof buf,
                   "<Object value=\"CImplant\" uid=\"%08X-%04X\">\r\n"
                   "<vec3dfPos value=\"%.15f,%.15f,%.15f\"/>\r\n"
                   "<strName value=\"Implant &amp; abutment %d\"/>\r\n"
                   "<dLength value=\"%.15f\"/>\r\n"
                   "<Comment>note &lt;%d&gt; \xE6\x97\xA5\xE6\x9C\xAC</Comment>\r\n"
                   "</Object>\r\n",
                   static_cast<unsigned>(rng()), i & 0xFFFF, (rng() % 10000) / 100.0, (rng() % 10000) / 100.0,
                   (rng() % 10000) / 100.0, i, (rng() % 2000) / 100.0, i);
    s += buf;
  }
  s += "</Series>\r\n";
  return s;
}

// Each document is kept as UTF-8 bytes for libxml2 and as wide text for CXmlDocument, so the
// conversion between them stays out of the timed loops. The process id in the file name keeps
// simultaneous runs from overwriting or deleting each other's file.
struct Inputs {
  std::string bytes20;
  std::wstring text20;
  std::string path20;
  std::string bytes1;
  std::wstring text1;
  Inputs() {
    bytes20 = MakeDocument(20u << 20);
    text20 = plat::FromUtf8(bytes20);
    path20 = (std::filesystem::temp_directory_path() / ("bench_xml_" + std::to_string(getpid()) + ".xml")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a load reads it. Binary mode keeps the \r\n pairs as they are.
    std::ofstream(path20, std::ios::binary) << bytes20;
    bytes1 = MakeDocument(1u << 20);
    text1 = plat::FromUtf8(bytes1);
  }
  ~Inputs() { std::filesystem::remove(path20); }
};
// Built on the first call, which the benchmarks make ahead of their timed loops, and destroyed at
// normal program exit, which deletes the file.
const Inputs& In() {
  static Inputs inputs;
  return inputs;
}

void BM_Parse20MB_Ours(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    CXmlDocument d;
    // SkipWithError does not leave the loop body: the rest of this iteration still runs, and then
    // the loop ends.
    if (!d.SetText(in.text20)) state.SkipWithError("not well formed");
    benchmark::DoNotOptimize(d.GetText().data());
  }
  // Counts the UTF-8 size although the parser was given wide text, so the rate compares directly
  // with the libxml2 row.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes20.size()));
}

void BM_Parse20MB_Libxml2(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    // XML_PARSE_HUGE lifts libxml2's built-in size limits, and XML_PARSE_NONET forbids network
    // access while parsing.
    xmlDocPtr doc = xmlReadMemory(in.bytes20.data(), static_cast<int>(in.bytes20.size()), "mem.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) state.SkipWithError("libxml2 failed");
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes20.size()));
}

void BM_Load20MBFile_Ours(benchmark::State& state) {
  const Inputs& in = In();
  const std::wstring path = plat::FromUtf8(in.path20);
  for (auto _ : state) {
    CXmlDocument d;
    if (!d.LoadFile(path)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes20.size()));
}

void BM_Load20MBFile_Libxml2(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(in.path20.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) state.SkipWithError("libxml2 failed");
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes20.size()));
}

// 10,000 edits building a document: per object an element, an attribute and two child values.
void BM_Build10000Edits_Ours(benchmark::State& state) {
  for (auto _ : state) {
    CXmlDocument d;
    d.AddNode(XML_NODE_PI, L"xml version='1.0' encoding='UTF-8'");
    d.AddElement(L"Series");
    d.IntoElement();
    // 2,500 objects with four edits each make the 10,000; the declaration and the root come on
    // top.
    for (int i = 0; i < 2500; ++i) {
      d.AddElement(L"Object");
      d.SetAttributeInt(d.GetCurrentPos(), L"uid", i);
      d.AddElement(L"strName", L"Implant & abutment", XML_ADD_AS_CHILD);
      d.AddElementInt(L"iCount", i, XML_ADD_AS_CHILD);
    }
    benchmark::DoNotOptimize(d.GetText().data());
  }
}

void BM_Build10000Edits_Libxml2(benchmark::State& state) {
  for (auto _ : state) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "Series");
    xmlDocSetRootElement(doc, root);
    char number[16];
    for (int i = 0; i < 2500; ++i) {
      xmlNodePtr obj = xmlNewChild(root, nullptr, BAD_CAST "Object", nullptr);
      std::snprintf(number, sizeof number, "%d", i);
      xmlSetProp(obj, BAD_CAST "uid", BAD_CAST number);
      // xmlNewTextChild escapes the raw ampersand itself. xmlNewChild expects content that is
      // already escaped, which is enough for the digits of iCount.
      xmlNewTextChild(obj, nullptr, BAD_CAST "strName", BAD_CAST "Implant & abutment");
      xmlNewChild(obj, nullptr, BAD_CAST "iCount", BAD_CAST number);
    }
    xmlChar* out = nullptr;
    int size = 0;
    // Serialising belongs to the timed work, because the other side ends with finished text. The
    // buffer is allocated by libxml2 and must go back through xmlFree.
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    benchmark::DoNotOptimize(out);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
}

// 10,000 edits at random elements of a parsed 1 MB document: attribute values, element data,
// new children and removals. On both sides the parse before and the release after are untimed.
void BM_Random10000Edits_Ours(benchmark::State& state) {
  const Inputs& in = In();
  // Declared outside the loop so that the previous document is released by reset() while the timer
  // is paused, not at the end of a timed iteration.
  std::optional<CXmlDocument> document;
  for (auto _ : state) {
    state.PauseTiming();
    document.reset();
    CXmlDocument& d = document.emplace();
    d.SetText(in.text1);
    int elements = 0;
    while (d.SetPosition(0, elements + 1, 0)) ++elements;
    // The libxml2 row uses the same seed and also draws twice per edit, before it can skip a
    // removed element. Moving a draw behind the skip on one side would make the two edit sequences
    // drift apart.
    std::mt19937 rng(5);
    state.ResumeTiming();
    for (int k = 0; k < 10000; ++k) {
      // Gives 2 to elements: with 5 elements the remainder is 0 to 3 and the position 2 to 5.
      // Position 1, the root, is never drawn.
      const int pos = 2 + static_cast<int>(rng() % static_cast<unsigned>(elements - 1));
      const unsigned op = rng() % 10;
      if (!d.SetPosition(0, pos, 0)) continue;  // removed before
      // Of ten values, four set an attribute, three replace data, two add a child and one removes.
      // Position 2, the first object, is exempt from removal.
      if (op < 4) d.SetAttributeInt(pos, L"value", k);
      else if (op < 7) d.SetElementData(pos, L"edited <text>");
      else if (op < 9) d.AddElementInt(L"iAdded", k, XML_ADD_AS_CHILD);
      else if (pos > 2) d.RemoveElement();
    }
    benchmark::DoNotOptimize(d.GetText().data());
  }
}

void BM_Random10000Edits_Libxml2(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    state.PauseTiming();
    xmlDocPtr doc = xmlReadMemory(in.bytes1.data(), static_cast<int>(in.bytes1.size()), "mem.xml", nullptr,
                                  XML_PARSE_NONET);
    std::vector<xmlNodePtr> nodes;  // elements in document order, as our positions after a parse
    // Preorder walk without recursion: down to the first child element, else up until an ancestor
    // has a next sibling. Climbing past the root gives null and ends the loop.
    for (xmlNodePtr n = xmlDocGetRootElement(doc); n;) {
      nodes.push_back(n);
      if (xmlFirstElementChild(n)) {
        n = xmlFirstElementChild(n);
        continue;
      }
      while (n && !xmlNextElementSibling(n)) n = n->parent && n->parent->type == XML_ELEMENT_NODE ? n->parent : nullptr;
      if (n) n = xmlNextElementSibling(n);
    }
    std::mt19937 rng(5);
    char number[16];
    state.ResumeTiming();
    const int elements = static_cast<int>(nodes.size());
    for (int k = 0; k < 10000; ++k) {
      // Zero-based, so index 1 is position 2 on the other side.
      const int index = 1 + static_cast<int>(rng() % static_cast<unsigned>(elements - 1));
      const unsigned op = rng() % 10;
      xmlNodePtr n = nodes[static_cast<std::size_t>(index)];
      if (!n) continue;
      std::snprintf(number, sizeof number, "%d", k);
      if (op < 4) {
        xmlSetProp(n, BAD_CAST "value", BAD_CAST number);
      } else if (op < 7) {
        // Setting content frees the existing children, to which nodes may still point, so only
        // elements without child elements are changed.
        if (!xmlFirstElementChild(n)) {
          // xmlNodeSetContent reads its argument as XML content with entities, so the angle
          // brackets have to be escaped first.
          xmlChar* escaped = xmlEncodeSpecialChars(doc, BAD_CAST "edited <text>");
          xmlNodeSetContent(n, escaped);
          xmlFree(escaped);
        }
      } else if (op < 9) {
        xmlNewChild(n, nullptr, BAD_CAST "iAdded", BAD_CAST number);
      } else if (index > 1) {
        // Forget the removed subtree's elements, as their positions are freed on our side.
        for (std::size_t j = static_cast<std::size_t>(index); j < nodes.size(); ++j) {
          xmlNodePtr m = nodes[j];
          bool inside = false;
          for (xmlNodePtr a = m; a; a = a->parent) inside = inside || a == n;
          if (!inside && j > static_cast<std::size_t>(index)) break;
          if (inside) nodes[j] = nullptr;
        }
        // xmlFreeNode releases the node with its subtree but does not detach it from its parent
        // and siblings, so unlinking has to come first.
        xmlUnlinkNode(n);
        xmlFreeNode(n);
      }
    }
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    benchmark::DoNotOptimize(out);
    xmlFree(out);
    state.PauseTiming();
    xmlFreeDoc(doc);
    // The timer must be running again when the next iteration calls PauseTiming.
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_Parse20MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse20MB_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load20MBFile_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load20MBFile_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build10000Edits_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build10000Edits_Libxml2)->Unit(benchmark::kMillisecond);
// The count is fixed because every iteration repeats an untimed parse, which the library's own
// choice of iterations would not take into account.
BENCHMARK(BM_Random10000Edits_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Random10000Edits_Libxml2)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
