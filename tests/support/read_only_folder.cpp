/*
 * Makes a folder refuse writes by clearing its write bits and dropping the calling thread's
 * overriding capabilities, then tries to create a file to learn whether that worked. The
 * destructor has to run on the same thread, because capabilities belong to a thread.
 */
#include "read_only_folder.h"

#include <QFile>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {
// The capabilities that let a thread write where permissions forbid it.
constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool GetCaps(__user_cap_data_struct (&data)[2])
{
    // Version 3 passes the capability bits as two 32-bit words, hence the array of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}
} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : folder_(folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    __user_cap_data_struct caps[2];
    if (GetCaps(caps)) {
        // Only the effective set is cleared. The permitted set keeps the bits, which lets the
        // destructor raise them again.
        savedEffective_[0] = caps[0].effective;
        savedEffective_[1] = caps[1].effective;
        for (unsigned cap : kOverrides)
            caps[cap / 32].effective &= ~(1u << (cap % 32));
        capsDropped_ = SetCaps(caps);
    }
    const QString probe = folder + QStringLiteral("/.write-probe");
    QFile f(probe);
    works_ = !f.open(QIODevice::WriteOnly);
    if (!works_)
        QFile::remove(probe);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // The capabilities return before the chmod, which needs CAP_FOWNER when the folder belongs to
    // another user.
    if (capsDropped_) {
        __user_cap_data_struct caps[2];
        if (GetCaps(caps)) {
            caps[0].effective = savedEffective_[0];
            caps[1].effective = savedEffective_[1];
            SetCaps(caps);
        }
    }
    ::chmod(QFile::encodeName(folder_).constData(), 0755);
}

} // namespace testsupport
