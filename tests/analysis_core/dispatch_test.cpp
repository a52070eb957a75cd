// The dispatch and the format factories, in process: which analyzer a file gets, the messages
// when it gets none, the Mach-O slice choice, and the order in which an analyzer is torn down.
#include <gtest/gtest.h>

#include "analysis/analyzer.h"
#include "analysis/coff/analyzer.h"
#include "analysis/macho/analyzer.h"
#include "analysis/pe/analyzer.h"
#include "analysis/pe/load_configuration.h"
#include "analysis/pe/runtime_functions.h"
#include "enhance_run.h"
#include "logged_test.h"
#include "files.h"
#include "memory_view.h"

using namespace BinaryNinja;
using analysis_plugin::Analyzer;
using analysis_test::MemoryView;
using CPU = ZUVO::MachO::Header::CPU_TYPE;

namespace {

class Dispatch : public analysis_test::LoggedTest {
protected:
  std::vector<std::string> errors() const { return messages(ErrorLog); }
  std::string temp_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    return zbtest::write_bytes(dir_.path(), name, bytes);
  }
  // A view over a few bytes whose original file is `original`.
  std::unique_ptr<MemoryView> view_of(const std::string& original, const std::string& platform = "",
                                      const std::string& filename = "") {
    return std::make_unique<MemoryView>(std::vector<uint8_t>(16),
                                        MemoryView::Options{platform, filename.empty() ? original : filename, original});
  }

  zbtest::TempDir dir_;
};

// The slice a Mach-O analyzer kept.
struct MachOPeek : analysis_plugin::macho::Analyzer {
  static const ZUVO::MachO::Binary* slice(analysis_plugin::Analyzer& analyzer) {
    auto& macho = dynamic_cast<analysis_plugin::macho::Analyzer&>(analyzer);
    return (macho.*(&MachOPeek::bin_)).get();
  }
};

TEST_F(Dispatch, EachFormatGetsItsAnalyzer) {
  struct Case {
    std::string path;
    bool (*is_kind)(Analyzer&);
  };
  const std::vector<Case> cases = {
      {zbtest::fixture_path("pe", "library_x86_64.dll"),
       [](Analyzer& a) { return dynamic_cast<analysis_plugin::pe::Analyzer*>(&a) != nullptr; }},
      {zbtest::fixture_path("macho", "main_arm64"),
       [](Analyzer& a) { return dynamic_cast<analysis_plugin::macho::Analyzer*>(&a) != nullptr; }},
      {zbtest::fixture_path("coff", "library_x86_64.obj"),
       [](Analyzer& a) { return dynamic_cast<analysis_plugin::coff::Analyzer*>(&a) != nullptr; }},
  };
  for (const Case& c : cases) {
    auto mem = view_of(c.path);
    std::unique_ptr<Analyzer> analyzer = Analyzer::from_bv(mem->view());
    ASSERT_TRUE(analyzer) << c.path;
    EXPECT_TRUE(c.is_kind(*analyzer)) << c.path;
    const size_t types = (*mem)->GetTypes().size();
    if (!dynamic_cast<analysis_plugin::pe::Analyzer*>(analyzer.get())) {
      analyzer->run();  // Mach-O and COFF analyzers have no passes
      EXPECT_EQ((*mem)->GetTypes().size(), types);
      EXPECT_TRUE((*mem)->GetDataVariables().empty());
    }
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(Dispatch, UnknownFormatNamesTheViewsFileNotTheOriginalPath) {
  const std::string text = temp_file("notes.txt", {'h', 'i', '\n'});
  auto mem = view_of(text, "", "/somewhere/else/shown-name.bndb");
  EXPECT_FALSE(Analyzer::from_bv(mem->view()));
  EXPECT_EQ(errors(), std::vector<std::string>{"Unknown format for /somewhere/else/shown-name.bndb"});
}

TEST_F(Dispatch, MissingOriginalFileIsAnUnknownFormat) {
  auto mem = view_of((dir_ / "absent").string());
  EXPECT_FALSE(Analyzer::from_bv(mem->view()));
  EXPECT_EQ(errors(), std::vector<std::string>{"Unknown format for " + (dir_ / "absent").string()});
}

TEST_F(Dispatch, SharedCacheGetsNoAnalyzerAndNoMessage) {
  std::vector<uint8_t> header(0x200, 0);
  const char magic[] = "dyld_v1   arm64";
  std::copy(magic, magic + sizeof(magic), header.begin());
  auto mem = view_of(temp_file("cache", header));
  EXPECT_FALSE(Analyzer::from_bv(mem->view()));
  EXPECT_TRUE(log_.records().empty());
}

TEST_F(Dispatch, FactoriesReportFilesTheyCannotParse) {
  const std::string text = temp_file("plain.bin", std::vector<uint8_t>(64, 'x'));
  auto mem = view_of(text, "", "shown-name");
  EXPECT_FALSE(analysis_plugin::pe::Analyzer::from_bv(mem->view()));
  EXPECT_FALSE(analysis_plugin::macho::Analyzer::from_bv(mem->view()));
  EXPECT_FALSE(analysis_plugin::coff::Analyzer::from_bv(mem->view()));
  EXPECT_EQ(errors(), std::vector<std::string>(3, "Can't parse '" + text + "'"));
}

TEST_F(Dispatch, FatFileKeepsTheSliceOfTheViewsArchitecture) {
  const std::string fat = zbtest::fixture_path("macho", "main_fat");
  for (const auto& [platform, cpu] : std::vector<std::pair<std::string, CPU>>{{"mac-aarch64", CPU::ARM64},
                                                                               {"mac-x86_64", CPU::X86_64}}) {
    auto mem = view_of(fat, platform);
    std::unique_ptr<Analyzer> analyzer = Analyzer::from_bv(mem->view());
    ASSERT_TRUE(analyzer) << platform;
    ASSERT_TRUE(MachOPeek::slice(*analyzer));
    EXPECT_EQ(MachOPeek::slice(*analyzer)->header().cpu_type, cpu) << platform;
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(Dispatch, FatFileWithoutTheViewsSliceLogsOneMessage) {
  const std::string fat = zbtest::fixture_path("macho", "main_fat");
  for (const std::string platform : {"mac-x86", "mac-armv7", "mac-thumb2", "mac-ppc", "linux-ppc64"}) {
    auto mem = view_of(fat, platform);
    EXPECT_FALSE(Analyzer::from_bv(mem->view())) << platform;
  }
  EXPECT_EQ(errors(), (std::vector<std::string>{"Can't get MachO binary matching  architecture: 'x86'",
                                                "Can't get MachO binary matching  architecture: 'armv7'",
                                                "Can't get MachO binary matching  architecture: 'thumb2'",
                                                "Can't get MachO binary matching  architecture: 'ppc'",
                                                "Can't get MachO binary matching  architecture: 'ppc64'"}));
}

TEST_F(Dispatch, UnsupportedArchitectureLogsBothMessages) {
  const std::string fat = zbtest::fixture_path("macho", "main_fat");
  for (const std::string platform : {"linux-armv7eb", "linux-ppc_le"}) {
    auto mem = view_of(fat, platform);
    EXPECT_FALSE(Analyzer::from_bv(mem->view())) << platform;
  }
  auto no_arch = view_of(fat);
  EXPECT_FALSE(Analyzer::from_bv(no_arch->view()));
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "Unsupported architecture: armv7eb (linux-armv7eb)",
                          "Can't get MachO binary matching  architecture: 'armv7eb'",
                          "Unsupported architecture: ppc_le (linux-ppc_le)",
                          "Can't get MachO binary matching  architecture: 'ppc_le'",
                          "Unsupported architecture: (none) ((none))",
                          "Can't get MachO binary matching  architecture: '(none)'",
                      }));
}

TEST_F(Dispatch, SingleSliceIsKeptWhateverTheArchitecture) {
  for (const std::string platform : {"linux-armv7eb", "mac-x86", ""}) {
    auto mem = view_of(zbtest::fixture_path("macho", "main_arm64"), platform);
    std::unique_ptr<Analyzer> analyzer = Analyzer::from_bv(mem->view());
    ASSERT_TRUE(analyzer) << platform;
    EXPECT_EQ(MachOPeek::slice(*analyzer)->header().cpu_type, CPU::ARM64);
  }
  EXPECT_TRUE(errors().empty());
}

TEST(MachOArchitectures, NamesMatchExactly) {
  using analysis_plugin::macho::cpu_type_of;
  const std::vector<std::pair<std::string, CPU>> table = {
      {"x86", CPU::X86},         {"ppc", CPU::POWERPC},      {"armv7", CPU::ARM},       {"thumb2", CPU::ARM},
      {"ppc64", CPU::POWERPC64}, {"x86_64", CPU::X86_64}, {"aarch64", CPU::ARM64}};
  for (const auto& [name, cpu] : table) EXPECT_EQ(cpu_type_of(name), cpu) << name;
  for (const std::string name : {"AARCH64", "X86_64", "aarch64 ", "x86_64h", "arm64", "armv7eb", "ppc_le", ""})
    EXPECT_FALSE(cpu_type_of(name)) << "'" << name << "'";
}

// The kinds of the passes a PE analyzer made, in run order.
struct PePeek : analysis_plugin::pe::Analyzer {
  static std::vector<std::string> passes(analysis_plugin::Analyzer& analyzer) {
    auto& pe = dynamic_cast<analysis_plugin::pe::Analyzer&>(analyzer);
    std::vector<std::string> out;
    for (const auto& pass : pe.*(&PePeek::analyzers_)) {
      if (dynamic_cast<analysis_plugin::pe::analyzers::RuntimeFunctions*>(pass.get()))
        out.push_back("runtime functions");
      else if (dynamic_cast<analysis_plugin::pe::analyzers::LoadConfiguration*>(pass.get()))
        out.push_back("load configuration");
      else
        out.push_back("other");
    }
    return out;
  }
};

TEST_F(Dispatch, PePassesFollowWhatTheFileHolds) {
  struct Case {
    std::string file;
    std::vector<std::string> passes;
  };
  for (const Case& c : {Case{"library_x86_64.dll", {"runtime functions", "load configuration"}},
                        Case{"library_aarch64.dll", {"runtime functions", "load configuration"}},
                        Case{"library_i686.dll", {"load configuration"}},
                        Case{"dep_x86_64.dll", {}}}) {
    analysis_test::OpenView view = analysis_test::open_database(zbtest::fixture_path("pe", c.file));
    ASSERT_TRUE(view) << c.file;
    std::unique_ptr<Analyzer> analyzer = Analyzer::from_bv(*view);
    ASSERT_TRUE(analyzer) << c.file;
    EXPECT_EQ(PePeek::passes(*analyzer), c.passes) << c.file;
    if (c.passes.empty()) {
      const size_t types = view->GetTypes().size(), vars = view->GetDataVariables().size();
      const size_t functions = view->GetAnalysisFunctionList().size();
      analyzer->run();
      EXPECT_EQ(view->GetTypes().size(), types);
      EXPECT_EQ(view->GetDataVariables().size(), vars);
      EXPECT_EQ(view->GetAnalysisFunctionList().size(), functions);
    }
  }
  EXPECT_TRUE(errors().empty());
}

// Passes that note, when destroyed, their place and whether the parsed file is still there.
class TearDownOrder : public analysis_plugin::pe::Analyzer {
public:
  TearDownOrder(BinaryView& view, std::vector<std::string>& trace)
      : Analyzer(view, ZUVO::PE::Parser::parse(zbtest::fixture_path("pe", "library_x86_64.dll"))) {
    for (int i = 0; i < 3; ++i)
      analyzers_.push_back(std::make_unique<Noting>(bv_, bin_.get(), types_.get(), trace, bin_, i));
  }

private:
  class Noting : public analysis_plugin::pe::AnalyzerBase {
  public:
    Noting(BinaryView* bv, ZUVO::PE::Binary* bin, analysis_plugin::TypeBuilder* types, std::vector<std::string>& trace,
           const std::unique_ptr<ZUVO::PE::Binary>& owner, int index)
        : AnalyzerBase(bv, bin, static_cast<analysis_plugin::pe::TypeBuilder*>(types)),
          trace_(trace), owner_(owner), index_(index) {}
    ~Noting() override { trace_.push_back(std::to_string(index_) + (owner_ ? " with file" : " without file")); }
    void run() override { trace_.push_back("run " + std::to_string(index_)); }

  private:
    std::vector<std::string>& trace_;
    const std::unique_ptr<ZUVO::PE::Binary>& owner_;
    int index_;
  };
};

TEST(AnalyzerLifetime, PassesRunInOrderAndGoLastFirstBeforeTheFile) {
  MemoryView mem;
  std::vector<std::string> trace;
  {
    std::unique_ptr<Analyzer> analyzer = std::make_unique<TearDownOrder>(mem.view(), trace);
    analyzer->run();
  }
  EXPECT_EQ(trace, (std::vector<std::string>{"run 0", "run 1", "run 2", "2 with file", "1 with file",
                                              "0 with file"}));
}

}  // namespace
