#pragma once
// Makes every new thread of default attributes fail to start while it lives:
// a default stack larger than any address space can map (a 2^46 stack still
// fits where memory is overcommitted). Lets tests reach
// the failed-start paths, which the system otherwise takes only under
// resource exhaustion.
#include <cstddef>
#include <pthread.h>

class RefuseNewThreads
{
public:
    RefuseNewThreads()
    {
        m_saved = pthread_getattr_default_np(&m_previous) == 0;
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        m_active = m_saved && pthread_attr_setstacksize(&huge, std::size_t{1} << 60) == 0 &&
                   pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~RefuseNewThreads()
    {
        if (m_active)
            pthread_setattr_default_np(&m_previous);
        if (m_saved)
            pthread_attr_destroy(&m_previous);
    }
    RefuseNewThreads(RefuseNewThreads const&) = delete;
    RefuseNewThreads& operator=(RefuseNewThreads const&) = delete;

    bool IsActive() const { return m_active; }

private:
    pthread_attr_t m_previous;
    bool m_saved = false;
    bool m_active = false;
};
