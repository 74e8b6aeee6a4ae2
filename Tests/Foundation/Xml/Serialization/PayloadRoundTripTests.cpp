// The same stored objects round-trip through both serializer forms, reached
// through their factories as every consumer reaches them.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Xml/Serialization/PayloadCases.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::PayloadCase;
using testing::PayloadCases;
using testing::Sample;
using testing::StoreObject;

enum class Form
{
    Binary,
    Xml,
};

// Only the factory depends on the form; Store and Load run the same code for both.
SerializerFactory FactoryOf(Form form)
{
    return form == Form::Binary ? BinarySerializerFactory() : xml::XmlSerializerFactory();
}

// Returns the stored bytes, or an empty vector if no serializer could be made. It uses EXPECT
// because GoogleTest's ASSERT macros work only in functions that return void, so callers detect
// the failure by the empty result. The sample is not const since Serialize also serves for
// reading.
std::vector<u8> Store(Form form, Sample& sample)
{
    MemoryStream stream(DefaultAllocator());
    UniquePtr<SerializerContext> context = FactoryOf(form)(stream, SerializeMode::Write);
    EXPECT_TRUE(context && context->serializer);
    if (!context || !context->serializer)
        return {};
    StoreObject(*context->serializer, sample);
    EXPECT_TRUE(context->serializer->IsPayloadOk());
    // Comes after the object is complete and before the bytes are taken, so that the copy below
    // sees the finished output.
    context->Flush(stream);
    Span<std::byte const> bytes = stream.Bytes();
    std::vector<u8> result(bytes.Size());
    for (usize index = 0; index < bytes.Size(); ++index)
        result[index] = static_cast<u8>(bytes[index]);
    return result;
}

ErrorCode Load(Form form, std::vector<u8> const& bytes, Sample& sample, std::string* failure = nullptr)
{
    MemoryStream stream(DefaultAllocator());
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end of the stream; without going back the reader would
    // start behind the data.
    stream.Seek(0, sys::SeekOrigin::Begin);
    UniquePtr<SerializerContext> context = FactoryOf(form)(stream, SerializeMode::Read);
    if (!context || !context->serializer)
        return ErrorCode::Unknown;
    StoreObject(*context->serializer, sample);
    // Status and failure text are asked of Serializer, not of the interface. The cast is
    // unchecked, so each form's serializer has to derive from that class.
    auto& serializer = *static_cast<Serializer*>(context->serializer);
    if (failure != nullptr)
    {
        BasicString<char8_t> text;
        serializer.DescribeFailure(text);
        *failure = testing::Text(text);
    }
    return serializer.GetStatus();
}

class PayloadRoundTripTests : public ::testing::TestWithParam<std::tuple<Form, PayloadCase>>
{
};

// Stores a filled object, loads it into another one, compares the two, then stores the loaded one
// again.
TEST_P(PayloadRoundTripTests, EveryValueComesBackAndIsWrittenTheSameAgain)
{
    auto const [form, entry] = GetParam();
    Sample original;
    entry.fill(original);
    std::vector<u8> const stored = Store(form, original);
    ASSERT_FALSE(stored.empty());

    Sample loaded;
    // Values the document holds must replace these, not merge with them.
    loaded.tags.PushBack(testing::U8("stale"));
    // Matters most for Defaults, where both arrays are stored empty: the stale tag and this row
    // holding 7 must be gone after loading.
    loaded.grid.EmplaceBack().PushBack(7);
    std::string failure;
    ASSERT_EQ(Load(form, stored, loaded, &failure), ErrorCode::Ok) << failure;
    testing::ExpectSameSample(original, loaded);
    // Equal bytes on the second pass show that loading kept everything that influences the output.
    EXPECT_EQ(Store(form, loaded), stored);
}

// Joins form and case, as in BinaryFloats or XmlTexts, which keeps the names unique across the
// suite.
std::string CaseName(::testing::TestParamInfo<std::tuple<Form, PayloadCase>> const& info)
{
    return std::string(std::get<0>(info.param) == Form::Binary ? "Binary" : "Xml") + std::get<1>(info.param).name;
}

// Two forms times five fillings make ten tests.
INSTANTIATE_TEST_SUITE_P(BothForms, PayloadRoundTripTests,
                         ::testing::Combine(::testing::Values(Form::Binary, Form::Xml),
                                            ::testing::ValuesIn(PayloadCases())),
                         CaseName);

TEST(PayloadFormTests, AnOptionalFieldMissingFromAnXmlDocumentKeepsItsValue)
{
    Sample original;
    testing::FillTexts(original);
    std::vector<u8> stored = Store(Form::Xml, original);
    std::string text(stored.begin(), stored.end());
    std::string const field = "<string name=\"nickname\">";
    usize const start = text.find(field);
    ASSERT_NE(start, std::string::npos);
    // The 9 is the length of the closing tag, so the erased range covers the whole element. The
    // search begins at the opening tag and thus finds its own end.
    usize const end = text.find("</string>", start) + 9;
    text.erase(start, end - start);

    Sample loaded;
    // Differs from both the stored nickname and an empty text, so the check can tell a field left
    // alone from one overwritten or cleared.
    loaded.nickname = testing::U8("kept");
    ASSERT_EQ(Load(Form::Xml, std::vector<u8>(text.begin(), text.end()), loaded), ErrorCode::Ok);
    EXPECT_EQ(testing::Text(loaded.nickname), "kept");
    EXPECT_EQ(testing::Text(loaded.note), testing::Text(original.note)) << "later fields are still found";
}

TEST(PayloadFormTests, AnXmlDocumentOfAnotherDataVersionIsRefused)
{
    Sample original;
    std::vector<u8> stored = Store(Form::Xml, original);
    std::string text(stored.begin(), stored.end());
    // Sample's own data version as written in the document. SampleBase has 2, so this text does
    // not match its entry.
    std::string const version = "<u32 name=\"version\">5</u32>";
    usize const at = text.find(version);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, version.size(), "<u32 name=\"version\">6</u32>");

    Sample loaded;
    EXPECT_EQ(Load(Form::Xml, std::vector<u8>(text.begin(), text.end()), loaded), ErrorCode::NotSupported);
}

TEST(PayloadFormTests, AnXmlPayloadStartsWithItsDataVersions)
{
    Sample original;
    std::vector<u8> stored = Store(Form::Xml, original);
    std::string const text(stored.begin(), stored.end());
    // Two versions are expected, one for Sample and one for SampleBase.
    std::string const head = "<root>\n\t<array name=\"dataVersions\" count=\"2\">\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    usize const own = text.find("<u64 name=\"type\">" + std::to_string(Sample::StaticType().id) + "</u64>");
    usize const base =
        text.find("<u64 name=\"type\">" + std::to_string(testing::SampleBase::StaticType().id) + "</u64>");
    usize const payload = text.find("\n\t<object name=\"payload\">\n\t\t<bool name=\"flag\">false</bool>");
    // A failed search yields npos, the largest value. A missing base fails the second comparison,
    // but a missing payload would pass it, hence the separate npos check.
    EXPECT_LT(own, base) << "the payload's own type first, then its versioned base";
    EXPECT_LT(base, payload);
    EXPECT_NE(payload, std::string::npos);
    EXPECT_EQ(text.back(), '>') << "no final line break";
}

} // namespace
} // namespace foundation::core
