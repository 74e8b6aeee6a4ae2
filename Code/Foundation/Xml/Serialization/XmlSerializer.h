#pragma once
// The self-describing form of the serializer: writing builds an XML document
// in which every value is an element named after its kind and every key a
// `name` attribute; reading walks a parsed document and finds each key again,
// forward only from a cursor. Reading failures keep a text that says what was
// expected, under which key and where.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Writer.h"

namespace foundation::core
{
class IStream;
}

namespace foundation::xml
{

class XmlSerializer final : public core::Serializer
{
public:
    // Where reading stands in one open object or array. A scope whose object
    // was missing has no element: everything asked of it is missing too, and
    // its End call closes it rather than the enclosing scope.
    struct ReadScope
    {
        XmlElement* element = nullptr;
        XmlNode* cursor = nullptr;
    };

    // Write mode: the document starts as one `root` element.
    explicit XmlSerializer(IAllocator& allocator);
    // Read mode over a parsed document that the caller keeps alive and
    // unchanged while the serializer lives.
    explicit XmlSerializer(XmlDocument& document);
    ~XmlSerializer() override;

    XmlSerializer(XmlSerializer const&) = delete;
    XmlSerializer& operator=(XmlSerializer const&) = delete;

    // The text is not copied: it must live until the value it names is done.
    void Key(char const* name) override;
    bool HasKey(char const* name) const override;
    void BeginObject() override;
    void EndObject() override;
    void BeginArray(u32& count) override;
    void EndArray() override;
    // Integer text out of the kind's range is refused, not cut to width.
    void Scalar(void* value, core::ScalarKind kind) override;
    void Text(String& text) override;
    // Reading parses the text where it lies; writing is the base form.
    void GuidValue(core::Guid& value) override;
    void Blob(void* data, usize size) override;
    // Reading: the outer XML of the unread elements of the innermost scope.
    // Writing: parses the bytes back into elements of the current element.
    bool RawRemainder(core::Array<u8>& bytes) override;
    void DescribeFailure(String& out) const override;
    bool IsSelfDescribing() const override { return true; }

    // Tab-indented, line feeds, no declaration.
    void GetOutput(String& out) const;
    void GetOutput(String& out, XmlWriteSettings settings) const;

    static void ResetCursor(ReadScope& scope);
    void PushRead(XmlElement* element);
    // A document-level reading failure (InvalidArgument) with its own text.
    void FailDocument(StringView text);

    // Decimal parsing; true when at least one digit was taken and the value
    // fits 64 bits. The unsigned forms refuse a minus sign.
    static bool ParseU64(StringView text, core::u64& value);
    static bool ParseI64(char const* text, core::i64& value);
    static bool ParseU64C(char const* text, core::u64& value);

    static StringView ScalarTag(core::ScalarKind kind);
    static void EncodeHex(u8 const* data, usize size, String& out);
    // Bytes before a bad digit pair are already written.
    static bool DecodeHex(String const& text, u8* data, usize size);
    static void WriteScalar(void const* value, core::ScalarKind kind, String& out);
    static bool ReadScalar(void* value, core::ScalarKind kind, String const& text);

private:
    XmlElement* AppendValueElement(StringView tag);
    XmlElement* BeginWriteScope(StringView tag);
    void EndWriteScope();
    void EndReadScope();
    XmlElement* Locate();
    void FailRead(core::ErrorCode code, StringView message);

    XmlDocument m_document;
    XmlElement* m_current = nullptr;
    core::Array<XmlElement*> m_openElements;
    core::Array<ReadScope> m_readScopes;
    char const* m_pendingKey = nullptr;
    char const* m_lastKey = nullptr;
    // How far ahead reading has asked for the tree's lines.
    std::uintptr_t m_prefetched = 0;
    String m_failureText;
};

namespace detail
{

// Builds the document in memory; Flush writes its text.
class XmlWriteSerializerContext final : public core::SerializerContext
{
public:
    XmlWriteSerializerContext();
    ~XmlWriteSerializerContext() override;

    // A stream that does not take the whole text fails the serializer with
    // Internal, so a caller that checks the status after flushing sees it.
    void Flush(core::IStream& stream) override;

private:
    core::UniquePtr<XmlSerializer> m_serializer;
};

// Reads and parses the whole stream when it is made. Damaged or unreadable
// input leaves a serializer whose status and failure text say so.
class XmlReadSerializerContext final : public core::SerializerContext
{
public:
    explicit XmlReadSerializerContext(core::IStream& stream);
    ~XmlReadSerializerContext() override;

private:
    core::UniquePtr<XmlDocument> m_document;
    // Declared after the document it reads, so that it is destroyed first.
    core::UniquePtr<XmlSerializer> m_serializer;
};

} // namespace detail

// Read mode makes a read context over the stream, any other mode a write
// context; null when the allocation fails.
core::SerializerFactory XmlSerializerFactory();

} // namespace foundation::xml
