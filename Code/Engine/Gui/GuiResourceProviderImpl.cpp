/*
 * Serves GUI images, texts and SVG documents by GUID, keeping one entry per asset with the
 * resource handle it was bound to. A request parses the name, finds or binds the entry, and
 * compares what the handle holds now with what the entry last saw; only a difference leads to a
 * new announcement or a new parse. Poll runs the same comparison over known images and pictures,
 * but merely reports a changed text, which LoadText then picks up. All entries, the manager and
 * the sink live in the shared State. Replaced records and documents move to its retired lists,
 * since callers hold raw pointers to them.
 */
#include "Engine/Gui/GuiResourceProvider.h"
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Texture/Resource/Texture.h"
#include "Foundation/Vg/Resource/VGResource.h"
#include "Foundation/Vg/Svg/Loader.h"
#include "Foundation/Vg/Svg/Parsers.h"

#include <cstring>

namespace engine::gui
{

namespace fgui = foundation::gui;
namespace image = foundation::image;
namespace resource = foundation::resource;
namespace svg = foundation::vg::svg;

struct GuiResourceProvider::State
{
    // Stored by value, so a pointer to an entry holds only until the next PushBack. LoadText
    // copies the text out and hands out no such pointer.
    struct Text
    {
        core::Guid guid;
        core::RefPtr<resource::ResourceHandle> handle;
        // What the last LoadText saw, null included. The reference keeps the old object alive, so
        // a new one cannot appear at the same address and pass for it in Poll.
        core::RefPtr<core::Object> object;
    };
    struct Image
    {
        core::Guid guid;
        core::RefPtr<resource::ResourceHandle> handle;
        // Its address is the key the sink knows the image by. It stays when the texture goes, so
        // the same pointer serves again if a texture of equal size returns.
        core::UniquePtr<image::ImageDataRef> data;
        // Uid of the texture last announced; 0 means that no view is announced.
        core::u64 textureId = 0;
    };
    struct Picture
    {
        core::Guid guid;
        core::RefPtr<resource::ResourceHandle> handle;
        // The object the last parse was tried on, also when that parse failed.
        core::RefPtr<core::Object> vectorImage;
        core::UniquePtr<svg::SVGDocument> document;
    };

    explicit State(core::IAllocator& allocator)
        : allocator(&allocator), texts(allocator), pictures(allocator), images(allocator), retiredImageData(allocator),
          retiredDocuments(allocator)
    {
    }

    // The sink is dropped first and no list is cleared through Tell, so the sink's receiver gets
    // no null view for the records that end here.
    ~State()
    {
        sink = TextureSink();
        retiredDocuments.Clear();
        retiredImageData.Clear();
        images.Clear();
        pictures.Clear();
        texts.Clear();
    }

    // A result other than null also proves that a manager is set, which is why the Load methods
    // may call manager->Bind after checking the instance alone.
    foundation::content::Instance* InstanceOf(core::Guid const& guid) const
    {
        return manager != nullptr ? manager->Database().GetInstance(guid) : nullptr;
    }

    void Tell(image::ImageData const* data, foundation::rhi::TextureView* view) const
    {
        // Without a sink the announcement is dropped; SetTextureSink makes up for it later from
        // the entries.
        if (sink && data != nullptr)
            sink(data, view);
    }

    bool Refresh(Image& entry);
    void Refresh(Picture& entry);

    core::IAllocator* allocator;
    resource::ResourceManager* manager = nullptr;
    core::Array<Text> texts;
    core::Array<core::UniquePtr<Picture>> pictures;
    core::Array<core::UniquePtr<Image>> images;
    // Grows with every size change and manager change, and is emptied only with the State.
    core::Array<core::UniquePtr<image::ImageDataRef>> retiredImageData;
    core::Array<core::UniquePtr<svg::SVGDocument>> retiredDocuments;
    TextureSink sink;
};

namespace
{

// Compares the type's namespace and name as exact text, so an instance of a derived type does not
// match.
bool IsInstanceOf(foundation::content::Instance const& instance, core::TypeInfo const& type)
{
    auto equal = [](core::StringView a, char const* b)
    {
        core::usize const n = b != nullptr ? std::strlen(b) : 0;
        // A null b counts as empty text, and memcmp is left out for length 0, where either pointer
        // may be null.
        return a.Size() == n && (n == 0 || std::memcmp(a.Data(), b, n) == 0);
    };
    return equal(instance.TypeNamespace(), type.typeNamespace) && equal(instance.TypeName(), type.name);
}

// Null while nothing is loaded and also for an object of another type; the cast below relies on
// that check.
foundation::texture::Texture* TextureOf(resource::ResourceHandle const& handle)
{
    core::Object* object = handle.Get();
    if (object == nullptr || !core::IsSameOrDerivedFrom(&object->GetType(), foundation::texture::Texture::StaticType()))
        return nullptr;
    return static_cast<foundation::texture::Texture*>(object);
}

// As the resource manager names an asset in its log lines.
core::String AssetName(foundation::content::Instance const& instance)
{
    return core::Format(u8"'{}' ({}, file '{}')", instance.Path(), instance.Id(), instance.EnvelopePath());
}

// The loader reads a root width or height that is no finite number (NaN,
// infinity, a number past the float range) as 0 without a word; a damaged file
// would lose its size silently. True when it warned.
bool WarnOfSizesThatAreNoNumber(core::StringView text)
{
    core::u64 pos = 0;
    for (;; ++pos)
    {
        // Fewer than four characters left cannot hold the tag, so the search ends; this also
        // covers empty text.
        if (pos + 4 > text.Size())
            return false;
        if (text[pos] != u8'<' || !svg::detail::EqualsIgnoreCase(text.SubStr(pos + 1, 3), u8"svg"))
            continue;
        // The name must end right after the tag: "<svgx" is passed over, while text that stops
        // after "<svg" is treated as if '>' followed.
        core::u64 const after = pos + 4;
        // The same root the loader finds.
        char8_t const c = after < text.Size() ? text[after] : u8'>';
        if (c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\r' || c == u8'/' || c == u8'>')
            break;
    }
    pos += 4;
    svg::SVGLoader::Attributes attributes;
    svg::SVGLoader::ParseAttributes(text, pos, attributes);
    bool warned = false;
    for (char8_t const* name : {u8"width", u8"height"})
    {
        core::String const* const value = attributes.Find(core::String(name));
        // A missing or blank attribute is no damage, and one that parses needs no warning.
        if (value == nullptr || svg::SVGLoader::Trim(value->View()).IsEmpty() ||
            svg::SVGLoader::ParseFloatValue(value->View()))
            continue;
        core::Logf(core::LogLevel::Warning, u8"GUI",
                   u8"the SVG root's {} \"{}\" is not a finite number of user units; it is taken as 0", name, *value);
        warned = true;
    }
    return warned;
}

// The pointer survives later additions, since growing the list moves only the owning pointers.
// Clearing the list ends it.
template <class Entry>
Entry* FindEntry(core::Array<core::UniquePtr<Entry>>& list, core::Guid const& guid)
{
    for (core::usize i = list.Size(); i-- > 0;)
        if (list[i]->guid == guid)
            return list[i].Get();
    return nullptr;
}

} // namespace

// True only when an image goes from no texture to one; LoadImage and Poll turn that into
// m_imagesArrived. A swap of one texture for another is announced to the sink but returns false.
bool GuiResourceProvider::State::Refresh(Image& entry)
{
    foundation::texture::Texture* const texture = entry.handle ? TextureOf(*entry.handle) : nullptr;
    // A texture without a view cannot be drawn yet, so it counts as absent.
    core::u64 const id = texture != nullptr && texture->View() != nullptr ? texture->Uid() : 0;
    if (id == entry.textureId)
        return false;
    bool const wasEmpty = entry.textureId == 0;
    if (id == 0)
    {
        // Only the view is withdrawn. The record stays in place for callers that still hold it.
        entry.textureId = 0;
        Tell(entry.data.Get(), nullptr);
        return false;
    }
    // With equal size the record is kept, so holders of the pointer get the new view without
    // asking again. A change from 64x64 to 128x64 needs a new record, as does the first arrival.
    bool const sameSize =
        entry.data && entry.data->Width() == texture->Width() && entry.data->Height() == texture->Height();
    if (!sameSize)
    {
        if (entry.data)
        {
            // Before the move: afterwards entry.data is null and Tell would drop the call, leaving
            // the sink with the old view.
            Tell(entry.data.Get(), nullptr);
            retiredImageData.PushBack(std::move(entry.data));
        }
        entry.data = core::MakeUnique<image::ImageDataRef>(*allocator, texture->Width(), texture->Height(),
                                                           image::PixelFormat(3), image::ImageColorSpace(0));
    }
    entry.textureId = id;
    Tell(entry.data.Get(), texture->View());
    return wasEmpty;
}

// Parses again only when the handle's object changes. An object of the wrong type is treated like
// none, which also drops the document.
void GuiResourceProvider::State::Refresh(Picture& entry)
{
    core::Object* object = entry.handle ? entry.handle->Get() : nullptr;
    if (object != nullptr && !core::IsSameOrDerivedFrom(&object->GetType(), foundation::vg::VectorImage::StaticType()))
        object = nullptr;
    if (object == entry.vectorImage.Get())
        return;
    // Recorded before the parse, so a picture that fails to parse is logged once per object and
    // not at every Poll.
    entry.vectorImage = core::RefPtr<core::Object>(object);
    // Retired even when the new object is missing or does not parse; the entry then has no
    // document and LoadSvg returns null.
    if (entry.document)
        retiredDocuments.PushBack(std::move(entry.document));
    if (object == nullptr)
        return;
    auto const& text = static_cast<foundation::vg::VectorImage*>(object)->svg;
    // The GUID alone does not tell an author which file to open.
    auto const nameTheImage = [&]
    {
        if (foundation::content::Instance const* const instance = InstanceOf(entry.guid))
            core::Logf(core::LogLevel::Warning, u8"GUI", u8"vector image {}: the warning above is about it",
                       AssetName(*instance));
    };
    core::Result<svg::SVGDocument, core::ErrorCode> parsed = svg::SVGLoader::Load(core::StringView(text.View()));
    if (!parsed.HasValue())
    {
        core::Logf(core::LogLevel::Warning, u8"GUI", u8"vector image {} does not parse", entry.guid);
        nameTheImage();
        return;
    }
    if (WarnOfSizesThatAreNoNumber(core::StringView(text.View())))
        nameTheImage();
    entry.document = core::MakeUnique<svg::SVGDocument>(*allocator, std::move(parsed.Value()));
}

GuiResourceProvider::GuiResourceProvider(core::IAllocator& allocator)
    : IResourceProvider(allocator), m_state(core::MakeUnique<State>(allocator, allocator))
{
}

GuiResourceProvider::~GuiResourceProvider()
{
    m_state.Reset();
}

// On failure out is left as it was, because the parse goes into a local first.
bool GuiResourceProvider::ParseGuid(core::StringView name, core::Guid& out)
{
    core::StringView text = name;
    // The length is checked before the brackets are read, so an empty name never reaches name[0].
    // A braced name has 38 characters, of which the middle 36 are parsed.
    if (name.Size() == core::Guid::kTextLength + 2 && name[0] == u8'{' && name[name.Size() - 1] == u8'}')
        text = core::StringView(name.Data() + 1, core::Guid::kTextLength);
    core::Guid parsed;
    if (!core::Guid::TryParse(text, parsed) || parsed.IsNil())
        return false;
    out = parsed;
    return true;
}

void GuiResourceProvider::SetResourceManager(resource::ResourceManager* manager)
{
    State& s = *m_state;
    if (manager == s.manager)
        return;
    s.manager = manager;
    // The sink hears null for each record before it is retired, as the records outlive their
    // entries and would otherwise keep a view of the former manager's texture.
    for (core::UniquePtr<State::Image>& entry : s.images)
        if (entry->data)
        {
            s.Tell(entry->data.Get(), nullptr);
            s.retiredImageData.PushBack(std::move(entry->data));
        }
    s.images.Clear();
    for (core::UniquePtr<State::Picture>& entry : s.pictures)
        if (entry->document)
            s.retiredDocuments.PushBack(std::move(entry->document));
    s.pictures.Clear();
    // Texts need no retiring, since callers got copies.
    s.texts.Clear();
}

resource::ResourceManager* GuiResourceProvider::GetResourceManager() const
{
    return m_state->manager;
}

void GuiResourceProvider::SetTextureSink(TextureSink sink)
{
    State& s = *m_state;
    s.sink = std::move(sink);
    for (core::UniquePtr<State::Image> const& entry : s.images)
    {
        // An entry whose texture has not arrived is left to Refresh, which announces it on
        // arrival.
        if (!entry->data || entry->textureId == 0)
            continue;
        // The handle may have changed since the last Refresh. textureId is left alone, so the next
        // Refresh still sees the difference and handles it in full.
        foundation::texture::Texture* const texture = entry->handle ? TextureOf(*entry->handle) : nullptr;
        s.Tell(entry->data.Get(), texture != nullptr ? texture->View() : nullptr);
    }
}

// Null until the texture has arrived, but the entry stays, so a later Poll finds the texture and
// raises m_imagesArrived.
image::ImageData const* GuiResourceProvider::LoadImage(core::StringView name)
{
    core::Guid guid;
    if (!ParseGuid(name, guid))
        return nullptr;
    State& s = *m_state;
    State::Image* entry = FindEntry(s.images, guid);
    if (entry == nullptr)
    {
        foundation::content::Instance* const instance = s.InstanceOf(guid);
        // Only the known kinds that are no image are turned away; anything else is bound as a
        // texture. No entry is made on refusal, so a later call looks the asset up afresh.
        if (instance == nullptr || IsInstanceOf(*instance, foundation::vg::VectorImageSource::StaticType()) ||
            IsInstanceOf(*instance, fgui::GuiDocumentSource::StaticType()) ||
            IsInstanceOf(*instance, fgui::GuiStyleSheetSource::StaticType()))
            return nullptr;
        core::UniquePtr<State::Image> made = core::MakeUnique<State::Image>(*s.allocator);
        made->guid = guid;
        made->handle = s.manager->Bind(foundation::texture::Texture::StaticType(), guid);
        entry = made.Get();
        s.images.PushBack(std::move(made));
    }
    if (s.Refresh(*entry))
        m_imagesArrived = true;
    // data can outlast its texture, so textureId decides whether there is an image.
    return entry->textureId != 0 ? entry->data.Get() : nullptr;
}

bool GuiResourceProvider::LoadText(core::StringView name, core::String& out)
{
    core::Guid guid;
    if (!ParseGuid(name, guid))
        return false;
    State& s = *m_state;
    State::Text* entry = nullptr;
    for (core::usize i = s.texts.Size(); i-- > 0;)
        if (s.texts[i].guid == guid)
        {
            entry = &s.texts[i];
            break;
        }
    if (entry == nullptr)
    {
        foundation::content::Instance* const instance = s.InstanceOf(guid);
        if (instance == nullptr)
            return false;
        core::RefPtr<resource::ResourceHandle> handle;
        if (IsInstanceOf(*instance, fgui::GuiDocumentSource::StaticType()))
            handle = s.manager->Bind(fgui::GuiDocument::StaticType(), guid);
        else if (IsInstanceOf(*instance, fgui::GuiStyleSheetSource::StaticType()))
            handle = s.manager->Bind(fgui::GuiStyleSheet::StaticType(), guid);
        else
            return false;
        s.texts.PushBack(State::Text{guid, std::move(handle), {}});
        // Taken after PushBack, which may move the array.
        entry = &s.texts[s.texts.Size() - 1];
    }
    core::Object* const object = entry->handle ? entry->handle->Get() : nullptr;
    // Stored even when null: Poll then returns true once the text arrives, and the caller knows to
    // ask again.
    entry->object = core::RefPtr<core::Object>(object);
    if (object == nullptr)
        return false;
    if (core::IsSameOrDerivedFrom(&object->GetType(), fgui::GuiDocument::StaticType()))
        out = core::String(static_cast<fgui::GuiDocument*>(object)->markup.View());
    else if (core::IsSameOrDerivedFrom(&object->GetType(), fgui::GuiStyleSheet::StaticType()))
        out = core::String(static_cast<fgui::GuiStyleSheet*>(object)->css.View());
    else
        return false;
    return true;
}

svg::SVGDocument const* GuiResourceProvider::LoadSvg(core::StringView name)
{
    core::Guid guid;
    if (!ParseGuid(name, guid))
        return nullptr;
    State& s = *m_state;
    State::Picture* entry = FindEntry(s.pictures, guid);
    if (entry == nullptr)
    {
        foundation::content::Instance* const instance = s.InstanceOf(guid);
        // Checked before binding, so any asset but a vector image gets null and leaves no entry.
        if (instance == nullptr || !IsInstanceOf(*instance, foundation::vg::VectorImageSource::StaticType()))
            return nullptr;
        core::UniquePtr<State::Picture> made = core::MakeUnique<State::Picture>(*s.allocator);
        made->guid = guid;
        made->handle = s.manager->Bind(foundation::vg::VectorImage::StaticType(), guid);
        entry = made.Get();
        s.pictures.PushBack(std::move(made));
    }
    s.Refresh(*entry);
    return entry->document.Get();
}

// A name that is no GUID, or one the database does not know, gets the base class's answer.
core::String GuiResourceProvider::NameOf(core::StringView name)
{
    core::Guid guid;
    foundation::content::Instance const* const instance = ParseGuid(name, guid) ? m_state->InstanceOf(guid) : nullptr;
    if (instance == nullptr)
        return IResourceProvider::NameOf(name);
    return AssetName(*instance);
}

core::usize GuiResourceProvider::ImageCount() const
{
    return m_state->images.Size();
}

core::usize GuiResourceProvider::TextCount() const
{
    return m_state->texts.Size();
}

core::usize GuiResourceProvider::PictureCount() const
{
    return m_state->pictures.Size();
}

bool GuiResourceProvider::Poll()
{
    State& s = *m_state;
    for (core::UniquePtr<State::Image>& entry : s.images)
        if (s.Refresh(*entry))
            m_imagesArrived = true;
    for (core::UniquePtr<State::Picture>& entry : s.pictures)
        s.Refresh(*entry);
    // Comes last because it returns early. Nothing is stored here, so Poll stays true until
    // LoadText has fetched the changed text.
    for (State::Text const& text : s.texts)
        if ((text.handle ? text.handle->Get() : nullptr) != text.object.Get())
            return true;
    return false;
}

} // namespace engine::gui
