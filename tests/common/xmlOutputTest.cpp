/*
 * Drives the XML writers against a recording callback and compares the exact text they send. The
 * writers take no target argument: a scope object sets the globals g_xmlStream,
 * g_xmlDetailCallback and g_xmlSetId, and a test nests a further scope when it needs another
 * target. An open call sends the start tag and its text as one fragment, and closing sends the end
 * tag as another. The tests also follow elements through exceptions and moves.
 */
#include "common/xmlOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/zeq.h"

using namespace Tolvarin::Common;

namespace {

// Records every fragment with the set id it came with, and how much the XML stream held then.
class RecordingDetail : public ZEQ_ResultsDetailCallbackBase {
public:
    explicit RecordingDetail(int32_t result = 0) : m_result(result) {}
    int32_t Invoke(uint32_t setId, const char* xml) override
    {
        fragments.push_back(xml);
        setIds.push_back(setId);
        // The position is read during the call, so it shows what the stream already held when the
        // callback ran; -1 stands for no stream.
        streamSizes.push_back(g_xmlStream != nullptr ? static_cast<long>(g_xmlStream->tellp()) : -1);
        return m_result;
    }
    std::vector<std::string> fragments;
    std::vector<uint32_t> setIds;
    std::vector<long> streamSizes;

private:
    int32_t m_result;
};

// Makes a recorder the detail target for one test and puts back the target it found afterwards.
class XmlOutput : public ::testing::Test {
protected:
    // Declared before m_target, so it is built first and destroyed last: the target never points
    // at a dead recorder.
    RecordingDetail m_detail;
    // The id is the largest uint32_t, so a narrowing or signed conversion on the way to the
    // callback would show.
    const XmlTargetScope m_target{XmlTarget{nullptr, &m_detail, 4294967295u}};
};

TEST_F(XmlOutput, EachWriterSendsOneFragment)
{
    struct Case {
        // A function delays each write until the loop has emptied the recorder. Converting the
        // returned element to a string gives its name, and the temporary then ends still open,
        // which must not add an end tag.
        std::function<std::string()> write;
        const char* name;
        const char* fragment;
    };
    // The last argument of XmlOpen chooses CDATA (true) or text as it stands (false), and empty
    // text gets no CDATA section. In "a]]>b" the section is ended after "a]]" and a new one starts
    // at ">b", so the terminator never occurs inside a section. 0.0078125 lies exactly halfway
    // between two six-digit values and must round up to 0.007813. The text with a zero byte passes
    // its length, 10, as a plain literal would stop there.
    const Case cases[] = {
        {[] { return std::string(XmlOpen("Name", "", true)); }, "Name", "<Name>"},
        {[] { return std::string(XmlOpen("A", "a<b", false)); }, "A", "<A>a<b"},
        {[] { return std::string(XmlOpen("A", "x", true)); }, "A", "<A><![CDATA[x]]>"},
        {[] { return std::string(XmlOpen("M", "a]]>b", true)); }, "M", "<M><![CDATA[a]]]]><![CDATA[>b]]>"},
        {[] { return std::string(XmlOpenInt("I", -3)); }, "I", "<I>-3"},
        {[] { return std::string(XmlOpenInt("I", 1234567)); }, "I", "<I>1234567"},
        {[] { return std::string(XmlOpenDouble("D", 1.5)); }, "D", "<D>1.500000"},
        {[] { return std::string(XmlOpenDouble("D", -0.25)); }, "D", "<D>-0.250000"},
        {[] { return std::string(XmlOpenDouble("D", 0.0078125)); }, "D", "<D>0.007813"},
        {[] { return std::string(XmlOpenWithAttribute("E", {"id", "CL"}, "")); }, "E", "<E id=\"CL\">"},
        {[] { return std::string(XmlOpenWithAttribute("E", {"id", "CL"}, "Crude")); }, "E",
         "<E id=\"CL\"><![CDATA[Crude]]>"},
        {[] { return std::string(XmlOpenWithAttribute("E", {"id", "a&b<\"c"}, "")); }, "E",
         "<E id=\"a&amp;b&lt;&quot;c\">"},
        {[] { return std::string(XmlOpenWithAttributes("N", {}, "")); }, "N", "<N >"},
        {[] { return std::string(XmlOpenWithAttributes("N", {{"a", "1"}, {"b", "2"}}, "t")); }, "N",
         "<N a=\"1\" b=\"2\"><![CDATA[t]]>"},
        {[] { return std::string(XmlOpenWithAttributeDouble("T", {"n", "1"}, 2.0)); }, "T",
         "<T n=\"1\">2.000000"},
        // Control characters that XML 1.0 allows in no form become "?" in every kind of text; tab,
        // line feed and carriage return stay.
        {[] { return std::string(XmlOpen("C", std::string("a\x01\x1f]]>\x00\t\n\r", 10), true)); }, "C",
         "<C><![CDATA[a??]]]]><![CDATA[>?\t\n\r]]>"},
        {[] { return std::string(XmlOpen("C", "a\x7f\x0b", false)); }, "C", "<C>a\x7f?"},
        {[] { return std::string(XmlOpenWithAttribute("E", {"id", "X\x01Y"}, "\x0c")); }, "E",
         "<E id=\"X?Y\"><![CDATA[?]]>"},
    };
    for (const auto& c : cases) {
        m_detail.fragments.clear();
        EXPECT_EQ(c.write(), c.name);
        // Fatal, because the next line indexes the first fragment.
        ASSERT_EQ(m_detail.fragments.size(), 1u) << c.fragment;
        EXPECT_EQ(m_detail.fragments[0], c.fragment);
    }
    // Closing by name needs no element object.
    XmlClose("Results");
    EXPECT_EQ(m_detail.fragments.back(), "</Results>");
    EXPECT_EQ(m_detail.setIds.back(), 4294967295u);
}

TEST_F(XmlOutput, OpenAndCloseSendExactlyTwoFragments)
{
    XmlElement results = XmlOpen("Results", "x", true);
    EXPECT_TRUE(results.IsOpen());
    // Closing through the object also marks it closed, which is what makes the second call below
    // write nothing.
    XmlClose(results);
    EXPECT_FALSE(results.IsOpen());
    XmlClose(results);  // already closed: nothing more
    const std::vector<std::string> expected = {"<Results><![CDATA[x]]>", "</Results>"};
    EXPECT_EQ(m_detail.fragments, expected);
}

TEST_F(XmlOutput, WritingGoesOnAfterTheBufferIsReleased)
{
    XmlElement results = XmlOpen("Results", "a long text that does not fit a short string buffer", true);
    ReleaseXmlBuffer();
    ReleaseXmlBuffer();  // nothing left to free
    // The end tag must come out whole although the buffer is gone, so an open element cannot
    // depend on the buffer for its name.
    XmlClose(results);
    const std::vector<std::string> expected = {
        "<Results><![CDATA[a long text that does not fit a short string buffer]]>", "</Results>"};
    EXPECT_EQ(m_detail.fragments, expected);
}

TEST_F(XmlOutput, NoTargetWritesNothing)
{
    std::ofstream closed;  // set but never opened
    // This scope hides the fixture's recorder as well, so a stream that is not open is the sole
    // candidate and must count as no target.
    const XmlTargetScope target(XmlTarget{&closed, nullptr, 0});
    // The writers still return named elements, so callers need not check whether there is a
    // target.
    EXPECT_EQ(XmlOpen("A", "t", true).Name(), "A");
    EXPECT_EQ(XmlOpenInt("B", 1).Name(), "B");
    EXPECT_EQ(XmlOpenDouble("C", 1.0).Name(), "C");
    EXPECT_EQ(XmlOpenWithAttribute("D", {"a", "v"}, "t").Name(), "D");
    EXPECT_EQ(XmlOpenWithAttributes("E", {{"a", "v"}}, "t").Name(), "E");
    EXPECT_EQ(XmlOpenWithAttributeDouble("F", {"a", "v"}, 1.0).Name(), "F");
    XmlClose("A");
    EXPECT_TRUE(m_detail.fragments.empty());
    EXPECT_EQ(closed.tellp(), std::streampos(-1));
}

TEST_F(XmlOutput, CallbackResultIsIgnored)
{
    RecordingDetail refusing(1);
    const XmlTargetScope target(XmlTarget{nullptr, &refusing, 7});
    // The returned element is dropped at once while open and writes nothing, so the end tags come
    // from the closes by name below.
    XmlOpen("Results", "", false);
    XmlOpenInt("Count", 2);
    XmlClose("Count");
    XmlClose("Results");
    EXPECT_EQ(refusing.fragments.size(), 4u);
    EXPECT_EQ(refusing.setIds, std::vector<uint32_t>(4, 7u));
}

TEST_F(XmlOutput, StreamReceivesEachFragmentBeforeTheCallback)
{
    const std::string path = ::testing::TempDir() + "xmlOutputTest.xml";
    {
        // Binary mode keeps bytes and characters equal in number. The inner block ends the target
        // scope first and then closes the file, so everything is flushed before it is read back.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(file.is_open());
        const XmlTargetScope target(XmlTarget{&file, &m_detail, 4294967295u});
        XmlOpenWithAttribute("MarginGroup", {"id", "MG1"}, "Group one");
        XmlOpenDouble("Scan", 12.5);
        XmlClose("Scan");
        XmlClose("MarginGroup");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string joined;
    for (size_t i = 0; i < m_detail.fragments.size(); ++i) {
        joined += m_detail.fragments[i];
        // The stream must hold exactly the fragments up to this one: 43 characters after the
        // first, then 43 + 15 = 58 after "<Scan>12.500000".
        EXPECT_EQ(m_detail.streamSizes[i], static_cast<long>(joined.size()));
    }
    EXPECT_EQ(content.str(), "<MarginGroup id=\"MG1\"><![CDATA[Group one]]><Scan>12.500000</Scan></MarginGroup>");
    EXPECT_EQ(joined, content.str());
    std::remove(path.c_str());
}

// Each scope puts back the target it found, nested ones in turn and on the way out of an error,
// so a write after it goes where it went before.
TEST_F(XmlOutput, ScopesPutBackTheTargetTheyFoundOnEveryWayOut)
{
    std::ofstream closed;
    RecordingDetail inner;
    try {
        const XmlTargetScope outer(XmlTarget{&closed, nullptr, 3});
        {
            const XmlTargetScope innermost(XmlTarget{nullptr, &inner, 5});
            XmlClose("A");
        }
        EXPECT_EQ(g_xmlStream, &closed);
        EXPECT_EQ(g_xmlDetailCallback, nullptr);
        EXPECT_EQ(g_xmlSetId, 3u);
        const XmlTargetScope failing(XmlTarget{nullptr, &inner, 6});
        // Unwinding destroys failing before outer, so the target goes back to outer's and then to
        // the fixture's.
        throw std::runtime_error("writing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_xmlStream, nullptr);
    EXPECT_EQ(g_xmlDetailCallback, &m_detail);
    EXPECT_EQ(g_xmlSetId, 4294967295u);
    XmlClose("B");
    EXPECT_EQ(inner.fragments, std::vector<std::string>{"</A>"});
    EXPECT_EQ(inner.setIds, std::vector<uint32_t>{5u});
    EXPECT_EQ(m_detail.fragments, std::vector<std::string>{"</B>"});
}

TEST_F(XmlOutput, ElementsStillOpenAreClosedWhenAnErrorPassesThrough)
{
    try {
        // Unwinding runs in reverse order of declaration: group writes its end tag, name is
        // already closed and adds nothing, and account closes last, which keeps the nesting
        // correct.
        XmlElement account = XmlOpen("Account", "", false);
        XmlElement name = XmlOpen("Name", "A1", true);
        XmlClose(name);
        XmlElement group = XmlOpenWithAttribute("MarginGroup", {"id", "MG1"}, "");
        throw std::runtime_error("failed half way");
    } catch (const std::runtime_error&) {
    }
    const std::vector<std::string> expected = {"<Account>", "<Name><![CDATA[A1]]>", "</Name>",
                                               "<MarginGroup id=\"MG1\">", "</MarginGroup>", "</Account>"};
    EXPECT_EQ(m_detail.fragments, expected);

    // Without an error an element that goes out of scope writes nothing; a moved-from one neither.
    m_detail.fragments.clear();
    {
        XmlElement kept = XmlOpen("Results", "", false);
        XmlElement holder = std::move(kept);
        EXPECT_FALSE(kept.IsOpen());
        EXPECT_TRUE(holder.IsOpen());
    }
    EXPECT_EQ(m_detail.fragments, std::vector<std::string>{"<Results>"});
}

TEST_F(XmlOutput, NumbersIgnoreTheHostLocale)
{
    struct Grouping : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale owns the facet and deletes it. With it in force, ordinary stream formatting would
    // turn 1234567 into "1.234.567".
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    XmlOpenDouble("D", 1234.5);
    XmlOpenInt("I", 1234567);
    // Put back before the checks, so later tests run under the locale they expect.
    std::locale::global(previous);
    const std::vector<std::string> expected = {"<D>1234.500000", "<I>1234567"};
    EXPECT_EQ(m_detail.fragments, expected);
}

} // namespace
