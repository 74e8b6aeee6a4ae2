#pragma once
// The shape every render component manager shares: a serializable component
// store under its component key, with no work in the component hooks, whose
// resolve pass binds the references of the components not leaving the scene.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Scene/ComponentManager.h"

namespace engine::render
{

template <class T>
class RenderComponentManager : public foundation::scene::SerializableComponentManager<T>
{
public:
    using foundation::scene::SerializableComponentManager<T>::SerializableComponentManager;

    // A record of a version the type does not read holds fields of another
    // layout: it fails the payload and leaves the component as it was.
    void ReadComponent(foundation::core::ISerializer& serializer, foundation::scene::EntityHandle entity) override
    {
        T* component = this->Get(entity);
        if (component == nullptr)
            component = &this->Add(entity);
        foundation::core::BeginVersionedPayload(serializer, foundation::core::TypeOf<T>());
        if (serializer.IsPayloadOk())
            foundation::core::detail::SerializeElementFields(serializer, *component);
        serializer.PopVersionScope();
    }

    void ResolveResources(foundation::resource::ResourceManager& manager) override
    {
        if constexpr (foundation::scene::detail::BindsComponentResources<T>)
        {
            foundation::core::Span<foundation::scene::EntityHandle const> const owners = this->OwnerHandles();
            for (foundation::core::u32 i = 0; i < owners.Size(); ++i)
                if (T* component = this->GetAt(i, owners[i]))
                    BindComponentResources(*component, manager);
        }
        else
        {
            (void)manager;
        }
    }
};

} // namespace engine::render
