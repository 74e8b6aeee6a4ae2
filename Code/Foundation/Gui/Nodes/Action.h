#pragma once
// Timed work attached to a GUI node, ticked by the context's action manager.
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Time/Time.h"

namespace foundation::gui
{

using core::u32;
using core::u64;

class ElementTable;
class Node;

class Action : public core::Object
{
public:
    // Finds the target again without keeping it alive; null once it is gone.
    struct WeakTarget
    {
        ElementTable* table = nullptr;
        u32 index = 0;
        u32 generation = 0;
        Node* (*resolve)(WeakTarget const&) = nullptr;
    };

    ~Action() override = default;

    // "Action" in "rtti::gui".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Update(core::Duration elapsed) = 0;
    virtual bool IsDone() = 0;
    virtual float GetCurrentProgress() = 0;
    virtual core::Duration GetTotalTime() = 0;
    // False promises the action never moves its target.
    virtual bool CanMoveTarget() const { return true; }
    virtual bool AsksForFrames() const { return true; }
    virtual core::Duration GetOverrun() const { return 0; }
    virtual void OnTargetChange() {}

    void SetTarget(Node* target)
    {
        m_target = target;
        m_hasTarget = m_target != nullptr || m_weakTarget.resolve != nullptr;
        OnTargetChange();
    }
    Node* GetTarget() const { return m_target; }
    void SetWeakTarget(WeakTarget const& target)
    {
        m_weakTarget = target;
        m_hasTarget = m_target != nullptr || m_weakTarget.resolve != nullptr;
    }
    Node* ResolveTarget() const { return m_weakTarget.resolve != nullptr ? m_weakTarget.resolve(m_weakTarget) : m_target; }
    void SetId(u64 id) { m_id = id; }
    u64 GetId() const { return m_id; }
    void SetTag(u64 tag) { m_tag = tag; }
    u64 GetTag() const { return m_tag; }
    void SetOnDone(core::Function<void(Action&)> onDone)
    {
        if (m_onDone)
            *m_onDone = std::move(onDone);
        else if (onDone)
            m_onDone = core::MakeUnique<core::Function<void(Action&)>>(
                IsCounted() ? MemoryAllocator() : core::DefaultAllocator(), std::move(onDone));
    }
    void FireDone()
    {
        if (m_onDone && *m_onDone)
            (*m_onDone)(*this);
    }

protected:
    friend class ActionManager;

    // Seldom read: a step never touches these.
    u64 m_id = 0;
    u64 m_tag = 0;
    // Out of line: most actions have none.
    core::UniquePtr<core::Function<void(Action&)>> m_onDone;
    // What a step reads comes last, so it runs on into a kind's own state:
    // a walk over many actions is bound by the lines it touches.
    // The manager's ResolveTarget() as the Update it runs starts, held alive
    // through that Update; null otherwise.
    Node* m_heldTarget = nullptr;
    WeakTarget m_weakTarget;
    Node* m_target = nullptr;
    // Either target set: kept by the two setters, so that a step of an
    // action aimed at nothing reads from here on only.
    bool m_hasTarget = false;
    // Set by TickAction, whose step the manager runs without virtual calls.
    bool m_ticks = false;
};

} // namespace foundation::gui
