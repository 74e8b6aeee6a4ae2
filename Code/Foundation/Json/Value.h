#pragma once
// An in-memory JSON value that owns its whole tree. There is no reader.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

#include <type_traits>

namespace foundation::json
{

using core::String;
using core::StringView;

enum class JsonType : core::u8
{
    Null = 0,
    Bool = 1,
    Number = 2,
    String = 3,
    Array = 4,
    Object = 5,
};

class JsonValue;

namespace detail
{
class JsonWriting;
}

class JsonValue
{
public:
    JsonValue() = default;
    static JsonValue MakeNull() { return JsonValue(); }

    explicit JsonValue(bool value) : m_type(JsonType::Bool), m_bool(value) {}
    explicit JsonValue(double value) : m_type(JsonType::Number), m_number(value) {}
    // Integers are numbers too; without this they would be ambiguous between
    // the bool and double forms.
    template <class Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>) explicit JsonValue(Integer value)
        : m_type(JsonType::Number), m_number(static_cast<double>(value))
    {
    }
    explicit JsonValue(StringView text) : m_type(JsonType::String), m_string(text) {}
    // Without this a literal would turn into a bool.
    explicit JsonValue(char8_t const* text) : JsonValue(StringView(text)) {}
    // An empty array or object for those kinds; any other kind gives its
    // empty value (false, 0, "").
    explicit JsonValue(JsonType type) : m_type(type) {}

    // Copies copy the whole tree, each array reserving exactly its count;
    // moves leave the source's text, elements and members empty. The source
    // of a copy may be a member of the value assigned to.
    JsonValue(JsonValue const& other) = default;
    JsonValue(JsonValue&& other) noexcept = default;
    JsonValue& operator=(JsonValue const& other);
    JsonValue& operator=(JsonValue&& other) noexcept = default;
    ~JsonValue() = default;

    JsonType Type() const { return m_type; }
    bool IsNull() const { return m_type == JsonType::Null; }
    bool IsBool() const { return m_type == JsonType::Bool; }
    bool IsNumber() const { return m_type == JsonType::Number; }
    bool IsString() const { return m_type == JsonType::String; }
    bool IsArray() const { return m_type == JsonType::Array; }
    bool IsObject() const { return m_type == JsonType::Object; }

    bool AsBool(bool fallback) const { return IsBool() ? m_bool : fallback; }
    double AsNumber(double fallback) const { return IsNumber() ? m_number : fallback; }
    // Truncated toward zero; saturates outside the range of i64, NaN gives
    // the fallback.
    core::i64 AsInt(core::i64 fallback) const;
    String AsString() const { return IsString() ? m_string : String(); }

    core::usize Count() const { return IsArray() || IsObject() ? m_items.Size() : 0; }
    core::Array<String> const& Keys() const { return m_keys; }
    core::Array<JsonValue> const& Items() const { return m_items; }

    // Turns any other kind into an empty object first; a name that exists
    // keeps its position and takes the new value.
    void Set(String name, JsonValue value);
    // Turns any other kind into an empty array first.
    void Add(JsonValue value);
    // A copy of the member's value; null for a missing name or a non-object.
    JsonValue Get(StringView name) const;

private:
    // Reads the text in place instead of through the copying AsString.
    friend class detail::JsonWriting;

    void ResetTo(JsonType type);

    JsonType m_type = JsonType::Null;
    bool m_bool = false;
    double m_number = 0.0;
    String m_string;
    core::Array<JsonValue> m_items;
    core::Array<String> m_keys;
};

} // namespace foundation::json
