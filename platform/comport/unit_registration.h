#pragma once
// A unit of a run-time package: its registrations are made by the first initialization and
// removed by the finalization that brings the count back to zero, so a unit that two
// packages carry (or that another package's start pulls in) registers once.

namespace vmo::comport {

class UnitRegistration {
public:
    UnitRegistration(void (*init)(), void (*fini)()) : m_init(init), m_fini(fini) { }
    void initialize()
    {
        if (m_count++ == 0 && m_init) {
            try {
                m_init();
            } catch (...) {
                m_count = 0;
                throw;
            }
        }
    }
    void finalize()
    {
        if (m_count > 0 && --m_count == 0 && m_fini)
            m_fini();
    }
    int count() const { return m_count; }

private:
    void (*m_init)();
    void (*m_fini)();
    int m_count = 0;
};

} // namespace vmo::comport
