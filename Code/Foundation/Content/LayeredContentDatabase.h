#pragma once
// One database over another: lookups are answered by the primary, and an
// asset that only the fallback has is let through when the fallthrough
// accepts its type. Owns neither database; it is destroyed before them.
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Core/Function.h"

namespace foundation::content
{

class LayeredContentDatabase final : public IContentDatabase
{
public:
    // Called with an instance's type namespace and type name.
    using Fallthrough = core::Function<bool(core::StringView, core::StringView)>;

    LayeredContentDatabase(IContentDatabase& primary, IContentDatabase* fallback);
    ~LayeredContentDatabase() override;

    LayeredContentDatabase(LayeredContentDatabase const&) = delete;
    LayeredContentDatabase& operator=(LayeredContentDatabase const&) = delete;

    IContentDatabase& Primary() const noexcept { return m_primary; }
    IContentDatabase* Fallback() const noexcept { return m_fallback; }

    // An empty Function turns the fallback off. Not while lookups run.
    void SetFallthrough(Fallthrough fallthrough);

    // The primary's tree only.
    Group* RootGroup() override;
    Instance* GetInstance(core::Guid const& id) override;
    Instance* GetInstance(core::StringView path) override;
    // A primary asset that does not read gives an empty result; the
    // fallback is tried only for assets the primary lacks.
    core::RefPtr<core::ISerializable> ReadObject(core::Guid const& id) override;

    // `instance` when it is not null and the fallthrough accepts its type,
    // whichever database it belongs to.
    Instance* Fallen(Instance* instance) const;

private:
    IContentDatabase& m_primary;
    IContentDatabase* m_fallback;
    Fallthrough m_fallthrough;
};

} // namespace foundation::content
