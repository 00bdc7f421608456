#pragma once
// A folder nobody may write into, for tests of failed saves. Permissions
// alone do not stop a process running as root (CI, containers), so while the
// object lives the calling thread also gives up its power to override file
// permissions; it is taken back when the object goes out of scope.

#include <QString>

namespace testsupport {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when creating a file in the folder really fails.
    bool Works() const { return works_; }

private:
    QString folder_;
    bool capsDropped_ = false;
    bool works_ = false;
    unsigned savedEffective_[2] = {0, 0};
};

} // namespace testsupport
