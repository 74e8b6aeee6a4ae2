/*
 * Gives the two records and two products their type information, stores the records' text, and
 * turns records into products. The module object ties RegisterGuiResource to the two factory
 * descriptions. A factory's Create reads the record from a content instance and moves its text
 * into a newly made product.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Gui/Resources/GuiResources.h"

namespace foundation::gui
{

core::TypeInfo const& GuiDocumentSource::StaticType()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and has one address per type.
    static core::TypeInfo const info = core::MakeTypeInfo<GuiDocumentSource>("GuiDocumentSource", "rtti::gui",
                                                                             &core::ISerializable::StaticType(), 0);
    return info;
}

void GuiDocumentSource::Serialize(core::ISerializer& serializer)
{
    // The key names the value that follows, so it comes before Text. Records stored under "markup"
    // depend on this spelling.
    serializer.Key("markup");
    serializer.Text(markup);
}

core::TypeInfo const& GuiDocument::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<GuiDocument>("GuiDocument", "rtti::gui", &core::Object::StaticType(), 0);
    return info;
}

core::TypeInfo const& GuiStyleSheetSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<GuiStyleSheetSource>(
        "GuiStyleSheetSource", "rtti::gui", &core::ISerializable::StaticType(), 0);
    return info;
}

void GuiStyleSheetSource::Serialize(core::ISerializer& serializer)
{
    serializer.Key("css");
    serializer.Text(css);
}

core::TypeInfo const& GuiStyleSheet::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<GuiStyleSheet>("GuiStyleSheet", "rtti::gui", &core::Object::StaticType(), 0);
    return info;
}

template <class Product, class Source, core::BasicString<char8_t> Product::*ProductText,
          core::BasicString<char8_t> Source::*SourceText>
core::RefPtr<core::Object> GuiTextFactory<Product, Source, ProductText, SourceText>::Create(
    resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // The null test must come first, as the type test dereferences the record. The type test in
    // turn is what permits the static_cast below; a type derived from Source also passes.
    if (!record || !core::IsSameOrDerivedFrom(&record->GetType(), Source::StaticType()))
        return core::RefPtr<core::Object>();
    core::RefPtr<Product> product = core::MakeRef<Product>(m_allocator);
    (*product).*ProductText = std::move(static_cast<Source&>(*record).*SourceText);
    return product;
}

// Create is defined in this source file only, so a further pair of product and record types needs
// its own instantiation here to link.
template class GuiTextFactory<GuiDocument, GuiDocumentSource, &GuiDocument::markup, &GuiDocumentSource::markup>;
template class GuiTextFactory<GuiStyleSheet, GuiStyleSheetSource, &GuiStyleSheet::css, &GuiStyleSheetSource::css>;

void RegisterGuiResource()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    types.Register(GuiDocumentSource::StaticType(), core::kRuntimeTypeDomain);
    // Only the two records get a creator, since they are the serializable types; the products are
    // made by the factories.
    core::RegisterSerializable<GuiDocumentSource>(core::GlobalSerializableRegistry());
    types.Register(GuiDocument::StaticType(), core::kRuntimeTypeDomain);
    types.Register(GuiStyleSheetSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<GuiStyleSheetSource>(core::GlobalSerializableRegistry());
    types.Register(GuiStyleSheet::StaticType(), core::kRuntimeTypeDomain);
}

resource::ResourceFactoryDesc const kGuiResourceFactories[2] = {
    resource::FactoryWithAllocator<GuiDocument, GuiDocumentSource, GuiDocumentFactory>(),
    resource::FactoryWithAllocator<GuiStyleSheet, GuiStyleSheetSource, GuiStyleSheetFactory>(),
};

// The 3 is the length of "gui" and the 2 the size of the array above; both must change along with
// them. The module points into that array, which is defined first.
resource::ResourceModule const kGuiResourceModule{core::StringView(u8"gui", 3), &RegisterGuiResource,
                                                  {kGuiResourceFactories, 2}};

} // namespace foundation::gui
