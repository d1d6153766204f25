// The CPU page: its description decoded from recorded processors (signature,
// extensions, caches, brand and name, cores from a system that answers badly),
// the real instruction of this machine against Linux's own view of it, and the
// page drawn from a recorded Intel processor.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "page_drawing.h"
#include "recorded_cpu.h"
#include "pages/cpuid_source.h"
#include "pages/cpuinfo.h"
#include "pages/cpupage.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

using namespace recordedcpu;

// Takes the two steps from processor to text: ReadCpuRecord puts the questions to the source, then
// DescribeCpu formats the finished record. The source's own counters can therefore be checked
// afterwards.
CpuDescription Describe(CpuidSource& source)
{
    CpuDescription d;
    DescribeCpu(ReadCpuRecord(source), CP_ACP, d);
    return d;
}

// Units from 0x80 up become '?', so a stray character fails a comparison instead of being cut down
// to a plausible letter. The text must be terminated.
std::string Narrow(const wchar_t* text)
{
    std::string s;
    for (; *text; ++text) s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
}

TEST(CpuDescription, SignatureFieldsAndTheirDisplayedForms)
{
    // Expected texts are hexadecimal. For Signature(0xF, 1, 2, 7, 0xA) the extended family is F +
    // A = 19 and the extended model is 7 followed by 1, giving 71. Family 6 with model A and
    // extended model 3 gives 3A, while its extended family stays 6.
    const struct {
        uint32_t eax;
        const char* family;
        const char* model;
        const char* stepping;
        const char* extFamily;
        const char* extModel;
    } table[] = {
        {Signature(6, 0xA, 9, 3), "6", "A", "9", "6", "3A"},
        {Signature(0xF, 2, 7, 0, 0), "F", "2", "7", "F", "2"},
        {Signature(0xF, 1, 0, 0, 1), "F", "1", "0", "10", "1"},
        {Signature(0xF, 1, 2, 7, 0xA), "F", "1", "2", "19", "71"},
        // The extended model counts only for families 6 and F, the extended family only for F.
        {Signature(5, 4, 3, 2, 1), "5", "4", "3", "5", "4"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.eax);
        RecordedCpu cpu;
        cpu.Set(1, Regs(row.eax, 0, 0, 0));
        const CpuDescription d = Describe(cpu);
        EXPECT_EQ(row.family, Narrow(d.family));
        EXPECT_EQ(row.model, Narrow(d.model));
        EXPECT_EQ(row.stepping, Narrow(d.stepping));
        EXPECT_EQ(row.extFamily, Narrow(d.extFamily));
        EXPECT_EQ(row.extModel, Narrow(d.extModel));
    }
}

TEST(CpuDescription, ExtensionsInTableOrderTheLastCommaEndingTheLine)
{
    auto desktop = IntelDesktop();
    // Names are joined by a comma and a blank, and the last comma is then turned into a line
    // break. The blank after it stays, which is why the text ends in "\n ".
    EXPECT_EQ("MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, EM64T, VT-x, AES, AVX, AVX2, FMA3, TSX\n ",
              Narrow(Describe(*desktop).instructions));

    // A feature bit counts only if the processor reports the leaf that holds it. With a highest
    // extended leaf of 0x80000000, the EM64T bit in leaf 0x80000001 is ignored; with a highest
    // basic leaf of 6, the AVX2 and TSX bits of leaf 7 are.
    const struct {
        const char* what;
        uint32_t highestBasic;
        uint32_t highestExtended;
        CpuidRegs leaf1, extended1, leaf7;
        const char* expected;
    } table[] = {
        {"nothing", 0xD, 0x80000008u, {}, {}, {}, ""},
        {"one name", 0xD, 0x80000008u, Regs(0, 0, 0, 1u << 23), {}, {}, "MMX\n "},
        {"EM64T only with its leaf", 0xD, 0x80000000u, Regs(0, 0, 1u << 0, 0), Regs(0, 0, 0, 1u << 29), {},
         "SSE3\n "},
        {"AVX2 and TSX only with leaf 7", 0x6, 0x80000001u, Regs(0, 0, 1u << 28, 0), Regs(0, 0, 0, 1u << 29),
         Regs(0, 1u << 5 | 1u << 11, 0, 0), "EM64T, AVX\n "},
        {"TSX from HLE alone", 0x7, 0x80000000u, {}, {}, Regs(0, 1u << 4, 0, 0), "TSX\n "},
        {"TSX from RTM alone", 0x7, 0x80000000u, {}, {}, Regs(0, 1u << 11, 0, 0), "TSX\n "},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        RecordedCpu cpu;
        cpu.Vendor("GenuineIntel", row.highestBasic);
        cpu.Set(0x80000000u, Regs(row.highestExtended, 0, 0, 0));
        cpu.Set(1, row.leaf1);
        cpu.Set(0x80000001u, row.extended1);
        // Leaf 7 is recorded even for the row that stops at leaf 6, so that row shows the limit
        // being obeyed and not merely an absence of data.
        cpu.Set(7, row.leaf7);
        EXPECT_EQ(row.expected, Narrow(Describe(cpu).instructions));
    }
}

TEST(CpuDescription, CacheTextsFollowTheDescriptorsFoundAndTheCores)
{
    // The size is ways x line size x sets: 8 x 64 x 64 = 32 Kbytes here, 8 x 64 x 512 = 256 Kbytes
    // for l2, and 16 x 64 x 8192 = 8192 Kbytes for l3.
    const CpuidRegs l1d = Cache(kData, 1, 8, 64, 64);
    const CpuidRegs l1i = Cache(kInstruction, 1, 8, 64, 64);
    const CpuidRegs l2 = Cache(kUnified, 2, 8, 64, 512, 2);
    const CpuidRegs l3 = Cache(kUnified, 3, 16, 64, 8192, 8);
    const CpuidRegs end = Regs(0, 0, 0, 0);
    // The count in front of the second level depends on the rest of the record. With a third level
    // present, four cores give "4 x"; without one, two cores give "1 x". An Atom brand with an N
    // takes the descriptor's sharing count of 2 instead and adds a line break. The third level has
    // no count.
    const struct {
        const char* what;
        std::vector<CpuidRegs> leaf4;
        int cores;
        const char* brand;
        const char* slots[4];
        // The descriptor that ends the list is a read too: three caches and the end make 4, and an
        // immediate end makes 1. Four caches also make 4, because reading stops when the slots are
        // full.
        int leaf4Reads;
    } table[] = {
        {"four descriptors, four cores", {l1d, l1i, l2, l3, end}, 4, "Intel(R) Core(TM) i5",
         {"4 x 32Kbytes  8-way", "4 x 32Kbytes  8-way", "4 x 256Kbytes  8-way", "8192Kbytes  16-way"}, 4},
        {"two cores, three descriptors", {l1d, l1i, l2, end}, 2, "Intel(R) Pentium(R) Dual",
         {"2 x 32Kbytes  8-way", "2 x 32Kbytes  8-way", "1 x 256Kbytes  8-way", ""}, 4},
        {"Atom with N: the sharing count", {l1d, l1i, l2, end}, 2, "Intel(R) Atom(TM) CPU N270 @ 1.60GHz",
         {"2 x 32Kbytes  8-way", "2 x 32Kbytes  8-way", "2 x 256Kbytes  8-way\n", ""}, 4},
        {"Atom without D or N", {l1d, l1i, l2, end}, 2, "Intel(R) Atom(TM) CPU Z530 @ 1.60GHz",
         {"2 x 32Kbytes  8-way", "2 x 32Kbytes  8-way", "1 x 256Kbytes  8-way", ""}, 4},
        {"no cores known", {l1d, l1i, l2, end}, 0, "Intel(R) Celeron(R)",
         {"0 x 32Kbytes  8-way", "0 x 32Kbytes  8-way", "0 x 256Kbytes  8-way", ""}, 4},
        // Six caches reported: the page reads and keeps four.
        {"more than four descriptors", {l1d, l1i, l2, l3, l3, l3}, 4, "Intel(R) Xeon(R)",
         {"4 x 32Kbytes  8-way", "4 x 32Kbytes  8-way", "4 x 256Kbytes  8-way", "8192Kbytes  16-way"}, 4},
        // A type above 3 ends the list like type 0.
        {"type 4 ends the list", {l1d, Regs(4 | 1 << 5, 0, 0, 0), l2, end}, 4, "Intel(R) Xeon(R)",
         {"4 x 32Kbytes  8-way", "", "", ""}, 2},
        {"no descriptor", {end}, 4, "Intel(R) Xeon(R)", {"", "", "", ""}, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        RecordedCpu cpu;
        cpu.Vendor("GenuineIntel", 0xB);
        cpu.Brand(row.brand);
        cpu.Caches(row.leaf4);
        cpu.topology = Topology(row.cores, 1);
        const CpuDescription d = Describe(cpu);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(row.slots[k], Narrow(d.cache[k])) << "slot " << k;
        EXPECT_EQ(row.leaf4Reads, cpu.AskedFor(4));
    }

    // A processor whose highest basic leaf is below 4 is not asked for caches.
    RecordedCpu old;
    old.Vendor("GenuineIntel", 3);
    old.Caches({l1d, l1i, l2, end});
    const CpuDescription d = Describe(old);
    // The descriptors were recorded and could have been returned, so a count of 0 means the
    // highest leaf was checked before asking.
    EXPECT_EQ(0, old.AskedFor(4));
    EXPECT_EQ("", Narrow(d.cache[0]));
}

TEST(CpuDescription, BrandTextAndTheCleanedName)
{
    // The name drops everything in parentheses and the word CPU, turns a hyphen into a blank and
    // stops before the at sign. The blanks on both sides of CPU stay: "X-123 CPU @" becomes "X
    // 123" and two blanks. A parenthesis that never closes swallows the rest.
    const struct {
        const char* brand;
        const char* name;
    } table[] = {
        {"Vendor(R) Family(TM) X-123 CPU @ 2.00GHz", "Vendor Family X 123  "},
        {"Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz", "Intel Core i7 7700  "},
        {"Intel(R) Xeon(R) Gold 6130", "Intel Xeon Gold 6130"},                        // no at sign: to the end
        {"Intel(R) Pentium(R) 4 CPU", "Intel Pentium 4 "},                             // CPU at the very end
        {"Intel(R) Genuine CP", "Intel Genuine "},                                     // "CP" and then the end
        {"       Intel(R) Atom(TM) CPU N270   @ 1.60GHz", "       Intel Atom  N270   "}, // leading blanks stay
        {"Intel(R Celeron", "Intel"},                                                  // never closed
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.brand);
        RecordedCpu cpu;
        cpu.Brand(row.brand);
        const CpuDescription d = Describe(cpu);
        // The specification keeps the brand text as it was recorded, marks and leading blanks
        // included.
        EXPECT_EQ(row.brand, Narrow(d.specification));
        EXPECT_EQ(row.name, Narrow(d.name));
    }
}

TEST(CpuDescription, BadBrandTexts)
{
    // 48 bytes with no terminator: all 48 characters, nothing after them.
    const std::string full = "Intel(R) Xeon(R) Platinum 8380 CPU @ 2.30GHz ABC";
    // The length is asserted because the case depends on it: three brand leaves of 16 bytes filled
    // to the last byte, with no room for a terminator.
    ASSERT_EQ(48u, full.size());
    RecordedCpu cpu;
    cpu.Brand(full);
    // The two steps are taken separately here so that the raw bytes can be compared before they
    // are formatted.
    CpuRecord record = ReadCpuRecord(cpu);
    ASSERT_EQ(0, std::memcmp(record.brand, full.data(), 48));
    CpuDescription d;
    DescribeCpu(record, CP_ACP, d);
    EXPECT_EQ(full, Narrow(d.specification));
    EXPECT_EQ("Intel Xeon Platinum 8380  ", Narrow(d.name));

    // 48 bytes ending in "CP": the clean-up stops at the end of the text.
    const std::string cp = "Intel(R) Processor Processor Processor Proces CP";
    // The final "CP" occupies bytes 46 and 47, so looking for the U of "CPU" would read index 48,
    // just past the brand bytes.
    ASSERT_EQ(48u, cp.size());
    RecordedCpu ending;
    ending.Brand(cp);
    const CpuDescription e = Describe(ending);
    EXPECT_EQ(cp, Narrow(e.specification));
    EXPECT_EQ("Intel Processor Processor Processor Proces ", Narrow(e.name));

    // 48 characters of name without at sign or marks: all of them kept.
    const std::string plain(48, 'x');
    RecordedCpu wide;
    wide.Brand(plain);
    // Nothing shortens this name, so its buffer has to hold 48 characters and a terminator.
    EXPECT_EQ(plain, Narrow(Describe(wide).name));

    // No brand leaves: empty texts and no Atom rule, even with Atom-like caches.
    RecordedCpu none;
    none.Vendor("GenuineIntel", 4);
    // The highest extended leaf is 0x80000001, one below the first brand leaf.
    none.Set(0x80000000u, Regs(0x80000001u, 0, 0, 0));
    none.Set(0x80000002u, Regs(Word("Atom"), Word(" N27"), 0, 0)); // beyond the highest leaf: never read
    none.Caches({Cache(kUnified, 2, 8, 64, 512, 2), Regs(0, 0, 0, 0)});
    none.topology = Topology(2, 1);
    const CpuDescription n = Describe(none);
    EXPECT_EQ("", Narrow(n.specification));
    EXPECT_EQ("", Narrow(n.name));
    // Had the Atom text been read, its N would have selected the sharing count and the line would
    // begin with "2 x". The cache also lands in slot 0, since slots follow the order of the
    // descriptors and not the cache level.
    EXPECT_EQ("1 x 256Kbytes  8-way", Narrow(n.cache[0]));
    EXPECT_EQ(0, none.AskedFor(0x80000002u));
}

TEST(CpuDescription, CoresFromTheSystemHoweverItAnswers)
{
    using Query = RecordedCpu::Query;
    // The number of calls is limited as well as the result, since a system that keeps asking for a
    // larger buffer could otherwise hold the page in an endless loop. A repeated request for the
    // same size ends after two calls, growing requests after at most 16. A failed query leaves 0
    // cores.
    const struct {
        const char* what;
        Query query;
        int cores;
        int maxCalls;
    } table[] = {
        {"answers after growing the buffer", Query::Answers, 6, 2},
        {"missing", Query::Missing, 0, 1},
        {"fails otherwise", Query::Fails, 0, 1},
        {"asks again for the size it already had", Query::AlwaysSameSize, 0, 2},
        {"asks for more every time", Query::AlwaysLarger, 0, 16},
        {"claims more than the buffer holds", Query::ClaimsMoreThanFits, 6, 2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        RecordedCpu cpu;
        cpu.query = row.query;
        cpu.topology = Topology(6, 2);
        cpu.logical = 12;
        const CpuDescription d = Describe(cpu);
        EXPECT_EQ(std::to_string(row.cores), Narrow(d.cores));
        // The thread count comes from a separate answer and must survive a failed core query.
        EXPECT_EQ("12", Narrow(d.threads));
        EXPECT_GE(cpu.infoCalls, 1);
        EXPECT_LE(cpu.infoCalls, row.maxCalls);
    }
}

// Linux's own view of this machine's processor.
std::map<std::string, std::string> FirstProcessorOfProcCpuinfo()
{
    // Wine by default maps Z: to the root of the Linux file system. Where the file cannot be
    // opened the map stays empty, and the test's first assertion reports it.
    std::ifstream in("Z:\\proc\\cpuinfo");
    std::map<std::string, std::string> fields;
    std::string line;
    // A blank line ends the block of the first processor, so later processors do not overwrite its
    // fields.
    while (std::getline(in, line) && !line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        // The value starts after the colon and one blank. A line that ends at its colon gives an
        // empty value; without the length check, substr would throw for it.
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        fields[key] = value;
    }
    return fields;
}

TEST(CpuRealProcessor, TheInstructionAgreesWithProcCpuinfo)
{
    auto fields = FirstProcessorOfProcCpuinfo();
    // The keys are checked before use because operator[] would add a missing one as an empty
    // string, on which std::stoul throws.
    ASSERT_TRUE(fields.count("cpu family") && fields.count("model") && fields.count("stepping"))
        << "Z:\\proc\\cpuinfo not readable";

    auto source = ProcessorCpuidSource();
    const CpuRecord record = ReadCpuRecord(*source);
    const CpuSignature s = DecodeSignature(record.leaf1.eax);
    // Linux shows the extended forms: family + extended family for family F,
    // and the extended model folded in from family 6 up.
    EXPECT_EQ(std::stoul(fields["cpu family"]), s.extFamily);
    // The extended model is in bits 16 to 19 of EAX and forms the upper hexadecimal digit:
    // extended model 9 and model E give 9 x 16 + 14 = 158, the decimal number Linux prints.
    EXPECT_EQ(std::stoul(fields["model"]), s.family >= 6 ? ((record.leaf1.eax >> 16) & 0xF) * 16 + s.model : s.model);
    EXPECT_EQ(std::stoul(fields["stepping"]), s.stepping);

    const bool intel = IsIntelVendor(record.leaf0.ebx, record.leaf0.edx, record.leaf0.ecx);
    // Compares two yes-or-no answers, so the test also holds on a machine from another vendor,
    // where both are false.
    EXPECT_EQ(fields["vendor_id"] == "GenuineIntel", intel) << fields["vendor_id"];
    // The system's own answers.
    EXPECT_GE(record.logicalProcessors, 1u);
    EXPECT_GE(record.cores, 1);
    EXPECT_LE(static_cast<uint32_t>(record.cores), record.logicalProcessors);
}

class CpuPageTest : public BoardConsoleTest {
protected:
    MainStandIn main;

    void SetUp() override
    {
        BoardConsoleTest::SetUp();
        // The page is offered only on a local connection, so the tests start from one.
        Session().Access().SetRemote(false);
    }
    void TearDown() override
    {
        // Remote mode is cleared even when an assertion ended the test while it was set.
        Session().Access().SetRemote(false);
        BoardConsoleTest::TearDown();
    }

    std::unique_ptr<ui::LayeredSurface> Render(Cpage& page, const wchar_t* name)
    {
        return RenderPage(page, name);
    }
};

// Pixels are 0xAARRGGBB. The limits leave room around the exact colour, while the alpha limit
// drops the faint edge pixels of smoothed letters.
bool IsValueBlue(uint32_t p) // 0xFF1E90FF
{
    const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return a > 0xE0 && r < 0x50 && g > 0x70 && g < 0xB0 && b > 0xE0;
}

// Premultiplying scales the colour by 0xC8 / 0xFF, so green 0x9F is stored as about 0x7D and blue
// 0xB9 as about 0x91. Alpha cannot pass 0xC8 here, which keeps labels apart from the opaque values
// and titles.
bool IsLabel(uint32_t p) // 0xC8009FB9, premultiplied
{
    const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return a > 0x90 && a <= 0xC8 && r < 0x20 && g > 0x60 && b > g;
}

// The upper limit on blue separates titles from values, whose blue is above 0xE0.
bool IsSectionTitle(uint32_t p) // 0xFF00868B
{
    const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return a > 0xE0 && r < 0x20 && g > 0x70 && g < 0xA0 && b > 0x70 && b < 0xA0;
}

bool IsDrawn(uint32_t p)
{
    return (p >> 24) != 0;
}


// The smallest rectangle around what was drawn inside `r`.
RECT Extent(const ui::LayeredSurface& s, RECT r)
{
    // Starts inside out so that the first drawn pixel sets all four edges. Right and bottom are
    // exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}. If nothing was drawn, left stays
    // greater than right.
    RECT e = {r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (IsDrawn(s.Pixel(x, y))) {
                e.left = x < e.left ? x : e.left;
                e.top = y < e.top ? y : e.top;
                e.right = x + 1 > e.right ? x + 1 : e.right;
                e.bottom = y + 1 > e.bottom ? y + 1 : e.bottom;
            }
    return e;
}

RECT Of(int x, int y, int w, int h)
{
    return RECT{x, y, x + w, y + h};
}

TEST_F(CpuPageTest, OfferedOnlyLocallyOnIntel)
{
    // An answer of 0 offers the page and 1 withholds it. The second row has the right vendor and
    // fails on the remote connection alone.
    const struct {
        const char vendor[13];
        bool remote;
        int answer;
    } table[] = {
        {"GenuineIntel", false, 0},
        {"GenuineIntel", true, 1},
        {"AuthenticAMD", false, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.vendor) + (row.remote ? " remote" : " local"));
        auto cpu = std::make_shared<RecordedCpu>();
        cpu->Vendor(row.vendor, 0xD);
        // The connection mode has to be set before the probe, which takes it into account.
        Session().Access().SetRemote(row.remote);
        auto page = MakePage<CCpuPage>(Session(), cpu);
        EXPECT_EQ(row.answer, page->PageProbe(9));
    }
}

TEST_F(CpuPageTest, DrawsTheRecordedProcessor)
{
    auto cpu = IntelDesktop();
    // The test keeps its own pointer to the recorded processor so that it can count the questions
    // the page asks.
    auto page = MakePage<CCpuPage>(Session(), cpu);
    ASSERT_TRUE(page->CreatePage(main.hwnd));

    const CpuDescription& d = page->Description();
    EXPECT_EQ("Intel Core i7 7700  ", Narrow(d.name));
    EXPECT_EQ("Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz", Narrow(d.specification));
    EXPECT_EQ("9E", Narrow(d.extModel));
    EXPECT_EQ("4", Narrow(d.cores));
    EXPECT_EQ("8", Narrow(d.threads));
    EXPECT_EQ("4 x 256Kbytes  4-way", Narrow(d.cache[2]));
    EXPECT_EQ("8192Kbytes  16-way", Narrow(d.cache[3]));
    EXPECT_EQ("Processor #1", Narrow(page->SelectionText()));

    // Read once, at window creation; no worker, no timer, no firmware call.
    EXPECT_FALSE(page->WorkerRunning());
    EXPECT_EQ(0u, page->WorkTimerPeriod());
    EXPECT_EQ(L"", Calls());
    // The count is taken after creation and before the first drawing; an equal count afterwards
    // shows that painting uses the stored description.
    const size_t reads = cpu->asked.size();

    page->Show(true);
    auto s = Render(*page, L"cpu_page");
    EXPECT_EQ(reads, cpu->asked.size()) << "drawing reads nothing again";

    // The pixel counts are lower limits, so small differences in letter shapes pass while a
    // missing text, or one in the wrong colour or place, fails.
    const struct {
        const char* what;
        RECT box;
        bool (*test)(uint32_t);
        int atLeast;
    } expected[] = {
        {"Name value", Of(140, 125, 150, 25), IsValueBlue, 30},
        {"Specification value", Of(140, 150, 300, 25), IsValueBlue, 60},
        {"Family value", Of(140, 190, 60, 25), IsValueBlue, 5},
        {"Ext. Model value", Of(280, 215, 60, 25), IsValueBlue, 8},
        {"Instructions value", Of(150, 260, 350, 25), IsValueBlue, 100},
        {"Level3 value", Of(320, 335, 130, 25), IsValueBlue, 30},
        {"Cores value", Of(320, 395, 20, 25), IsValueBlue, 4},
        {"Threads value", Of(420, 395, 20, 25), IsValueBlue, 4},
        {"Name label", Of(60, 120, 80, 25), IsLabel, 15},
        {"Stepping label", Of(340, 185, 80, 25), IsLabel, 20},
        {"Selection label", Of(60, 390, 80, 25), IsLabel, 20},
        {"Processor title", Of(70, 100, 70, 25), IsSectionTitle, 20},
        {"Cache title", Of(70, 295, 40, 18), IsSectionTitle, 15},
        {"Processor bar", Of(140, 110, 360, 8), IsDrawn, 1000},
        {"separator", Of(60, 180, 420, 3), IsDrawn, 600},
        {"selection image", Of(140, 395, 110, 25), IsDrawn, 2000},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.what);
        EXPECT_GE(CountIn(*s, e.box, e.test), e.atLeast);
    }
    // Values sit right and bottom in the cache boxes, centred in the number boxes.
    const RECT level3 = Extent(*s, Of(320, 335, 130, 25));
    // The box ends at x = 450 and y = 360, so the text has to come within 5 pixels of the right
    // edge and 6 of the bottom. The check on its left edge rules out a text that merely fills the
    // box.
    EXPECT_GE(level3.right, 445);
    EXPECT_GE(level3.bottom, 354);
    EXPECT_GT(level3.left, 330);
    const RECT family = Extent(*s, Of(140, 190, 60, 25));
    // The centre of the box is 140 + 60 / 2 = 170 across and 190 + 25 / 2 = 202 down; 3 pixels of
    // tolerance allow for uneven letter shapes.
    EXPECT_NEAR(170, (family.left + family.right) / 2, 3);
    EXPECT_NEAR(202, (family.top + family.bottom) / 2, 3);
    const RECT cores = Extent(*s, Of(320, 395, 20, 25));
    EXPECT_NEAR(330, (cores.left + cores.right) / 2, 3);
    // Nothing outside the page's drawing: no page icon and no title.
    EXPECT_EQ(0, CountIn(*s, Of(0, 0, 567, 95), IsDrawn));
}

} // namespace
