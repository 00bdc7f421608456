#pragma once
// Fixed-capacity text stored inside file records: one length byte followed
// by N bytes of text in the legacy Windows-1252 code page. Bytes after the
// text are kept as they are, so a record read and written again is unchanged.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace pc {

// Text <-> Windows-1252 bytes. Characters the code page cannot represent
// become '?'.
QByteArray ToLegacyCodePage(const QString& text);
QString FromLegacyCodePage(const char* bytes, int length);

#pragma pack(push, 1)
template <int N>
struct ShortString {
    static_assert(N > 0 && N <= 255, "short strings hold at most 255 bytes");
    static constexpr int Capacity = N;

    uint8_t Length;
    char Text[N];

    // The stored text; a length byte larger than the capacity is read as the capacity.
    QString ToQString() const
    {
        int len = Length > N ? N : Length;
        return FromLegacyCodePage(Text, len);
    }
    QByteArray Bytes() const
    {
        int len = Length > N ? N : Length;
        return QByteArray(Text, len);
    }
    // Stores text, converted to the legacy code page and cut to 255 bytes,
    // then to the capacity. Bytes after the new text are left unchanged.
    void Assign(const QString& text) { AssignBytes(ToLegacyCodePage(text)); }
    void AssignBytes(const QByteArray& bytes)
    {
        int len = int(bytes.size());
        if (len > 255)
            len = 255;
        if (len > N)
            len = N;
        std::memcpy(Text, bytes.constData(), size_t(len));
        Length = uint8_t(len);
    }
    void Clear() { Length = 0; }
};
#pragma pack(pop)

} // namespace pc
