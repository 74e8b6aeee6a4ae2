/*
 * Hooks called on the application and its subsystems become short text lines appended to one
 * Journal, so a test can check the order of calls as a list of strings. Subsystem lines start with
 * the subsystem's name and application lines do not, which tells "early shutdown" from "shutdown".
 * The application adds its two subsystems while it is being configured, and its startup, launch
 * and update hooks pass control to optional callbacks. The journal is held by reference and must
 * outlive every object here, since a subsystem writes to it even from its destructor.
 */
#pragma once
// An application and subsystems that write every hook they get into one journal.
#include "Foundation/Runtime/Application.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Runtime/Support/ScriptedShell.h"

#include <cstdio>
#include <functional>
#include <string>

namespace foundation::testing
{

// Three fixed decimals keep expected strings short and stable: 1/60 of a second gives "0.017".
// snprintf cuts off text longer than 31 characters and still ends it with a null.
inline std::string Seconds(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

class RecordingSubsystem : public runtime::Subsystem
{
public:
    RecordingSubsystem(Journal& journal, std::string name, int order)
        : m_journal(journal), m_name(std::move(name)), m_order(order)
    {
    }

    // Members are still alive in a destructor's body, so this line can carry the name.
    ~RecordingSubsystem() override { Log("destroyed"); }

    int UpdateOrder() const override { return m_order; }
    void OnRegister(runtime::SubsystemManager* manager) override
    {
        // The base class handles the call first, so the line is written once its work is done;
        // OnUnregister keeps the same order.
        Subsystem::OnRegister(manager);
        Log("register");
    }
    void OnUnregister() override
    {
        Subsystem::OnUnregister();
        Log("unregister");
    }
    void BeginFrame(float dt) override { Log("begin " + Seconds(dt)); }
    void Update(float dt) override { Log("update " + Seconds(dt)); }
    void PostUpdate(float dt) override { Log("post " + Seconds(dt)); }
    void EndFrame() override { Log("end"); }
    void OnEnterBackground() override { Log("background"); }
    void OnEnterForeground() override { Log("foreground"); }
    void OnInit() override { Log("init"); }
    void OnReady() override { Log("ready"); }
    void OnPrepareShutdown() override { Log("prepare"); }
    void OnShutdown() override { Log("shutdown"); }

private:
    void Log(std::string const& what) { m_journal.push_back(m_name + " " + what); }

    Journal& m_journal;
    std::string m_name;
    int m_order;
};

// N is not used in the body. Each value makes a distinct type, which gives the two AddSubsystem
// calls below different type arguments.
template <int N>
class Numbered : public RecordingSubsystem
{
public:
    using RecordingSubsystem::RecordingSubsystem;
};

// Adds subsystem "early" (order -1) and "late" (order 5) in Configure.
class RecordingApplication : public runtime::IApplication
{
public:
    explicit RecordingApplication(Journal& journal) : journal(journal) {}

    runtime::ApplicationSettings Settings() const override { return settings; }
    void Configure(runtime::IApplicationHost& host) override
    {
        journal.push_back("configure");
        if (withSubsystems)
        {
            // "late" is added before "early" on purpose of order: a journal with "early" first
            // reflects UpdateOrder (-1 before 5), not the order of adding.
            host.Subsystems().AddSubsystem<Numbered<1>>(journal, "late", 5);
            host.Subsystems().AddSubsystem<Numbered<2>>(journal, "early", -1);
        }
    }
    void OnStartup(runtime::IApplicationHost& host) override
    {
        journal.push_back("startup");
        // The line is written before the callback, so whatever the callback logs follows it. The
        // check is needed because calling an empty std::function throws.
        if (onStartup)
            onStartup(host);
    }
    void OnLaunch(runtime::IApplicationHost& host) override
    {
        journal.push_back("launch");
        if (onLaunch)
            onLaunch(host);
    }
    void OnUpdate(runtime::IApplicationHost& host, float dt) override
    {
        journal.push_back("app update " + Seconds(dt));
        if (onUpdate)
            onUpdate(host);
    }
    void OnFixedUpdate(runtime::IApplicationHost&, float step) override { journal.push_back("fixed " + Seconds(step)); }
    void OnRenderWindow(runtime::IApplicationHost&, graphics::FrameContext& frame) override
    {
        // Window 1 at 640 by 480 gives "render 1 640x480". The frame must have a window, as the
        // pointer is followed unchecked.
        journal.push_back("render " + std::to_string(frame.window->Window().Id()) + " " + std::to_string(frame.width) +
                          "x" + std::to_string(frame.height));
    }
    void OnEnterBackground(runtime::IApplicationHost&) override { journal.push_back("app background"); }
    void OnEnterForeground(runtime::IApplicationHost&) override { journal.push_back("app foreground"); }
    void OnExit(runtime::IApplicationHost&) override { journal.push_back("exit"); }
    void OnShutdown(runtime::IApplicationHost&) override { journal.push_back("shutdown"); }

    Journal& journal;
    runtime::ApplicationSettings settings;
    // Read only in Configure, so a change after that call has no effect.
    bool withSubsystems = true;
    std::function<void(runtime::IApplicationHost&)> onStartup;
    std::function<void(runtime::IApplicationHost&)> onLaunch;
    std::function<void(runtime::IApplicationHost&)> onUpdate;
};

} // namespace foundation::testing
