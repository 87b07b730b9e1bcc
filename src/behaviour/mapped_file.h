#pragma once

#include <QString>

#include <cstddef>
#include <memory>

// A file's bytes mapped read-only instead of copied: the pages stay in the kernel's page cache,
// so a large file costs no private memory and no fresh pages to read. The mapping lasts as
// long as the object.
class MappedFile
{
public:
    // nullptr with *error set when the file cannot be opened, is not a regular file, or cannot
    // be mapped; nullptr with *error empty when it is empty (there is nothing to map).
    static std::unique_ptr<MappedFile> open(const QString &path, QString *error);
    // The first length bytes of the open regular file fd (which may be closed afterwards);
    // nullptr with *error set when they cannot be mapped.
    static std::unique_ptr<MappedFile> map(int fd, std::size_t length, QString *error);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const char *data() const { return bytes; }
    std::size_t size() const { return length; }

    // Lets the kernel take back the resident pages wholly inside [offset, offset + count): they
    // are read again from the file when next touched.
    void release(std::size_t offset, std::size_t count) const;

private:
    MappedFile(const char *bytes, std::size_t length);
    const char *bytes;
    std::size_t length;
};

// Runs work(context), which reads memory that may belong to a mapped file cut short since it
// was mapped. Returns true when work finished, false when it touched a page the file no longer
// has: instead of the process stopping with SIGBUS, work is abandoned where it was. So work and
// whatever it calls must hold nothing that needs destroying (plain reads, no allocation).
bool run_guarded(void (*work)(void *context), void *context);

template <typename F> bool run_guarded(F &work)
{
    return run_guarded([](void *context) { (*static_cast<F *>(context))(); }, &work);
}
