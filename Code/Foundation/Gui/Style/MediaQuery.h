#pragma once
// Media queries: the condition an @media block puts on its rules, evaluated
// against the facts about the scene root being styled. Parsing never fails:
// what it cannot read makes its query one that never matches.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Style/Easing.h"

namespace foundation::gui
{

enum class ContrastPreference : u8
{
    NoPreference = 0,
    More = 1,
    Less = 2,
};

struct MediaContext
{
    // The root's size in GUI units.
    f32 width = 0.0f;
    f32 height = 0.0f;
    // Dots per inch: 96 times the root's display scale.
    f32 resolution = 96.0f;
    bool darkScheme = false;
    ContrastPreference contrast = ContrastPreference::NoPreference;
    bool reducedMotion = false;
    InputKind inputKind = InputKind::Pointer;
};

struct MediaFeature
{
    // 0 to 8 are ranges compared with `value`; 9 to 21 are discrete.
    u32 kind = 0;
    f32 value = 0.0f;
};

class MediaQuery
{
public:
    struct Query
    {
        Array<MediaFeature> features;
        bool negated = false;
        // Something could not be read; the query matches nothing.
        bool never = false;
    };

    MediaQuery() = default;
    explicit MediaQuery(StringView text) { Parse(text); }

    void Parse(StringView text);
    bool IsEmpty() const { return m_queries.IsEmpty(); }
    u64 FeatureCount() const;
    bool Evaluate(MediaContext const& context) const;
    Array<Query> const& Queries() const { return m_queries; }

    static Query ParseQuery(StringView text);
    static bool ParseFeature(StringView text, Array<MediaFeature>& out);
    static Optional<f32> ParseResolution(StringView text);
    static bool EvaluateQuery(Query const& query, MediaContext const& context);
    static bool EvaluateFeature(MediaFeature const& feature, MediaContext const& context);

private:
    Array<Query> m_queries;
};

} // namespace foundation::gui
