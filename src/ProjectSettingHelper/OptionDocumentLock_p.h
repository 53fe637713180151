#pragma once
// Internal: the named mutex "KalXxWjSemaphoreKey" that every process of the
// installation takes around reading or writing an option document. Within a
// process the lock nests (a save that re-reads and writes takes it once for
// the whole sequence); the first holder takes the named mutex.

namespace si {

class OptionDocumentLock
{
public:
    OptionDocumentLock();
    ~OptionDocumentLock();
    OptionDocumentLock(const OptionDocumentLock&) = delete;
    OptionDocumentLock& operator=(const OptionDocumentLock&) = delete;

    /// False when the named mutex could not be taken in time (the reason is logged).
    bool held() const { return m_held; }

private:
    struct Shared;
    static Shared& shared();
    bool m_held = false;
};

} // namespace si
