#include "common/png_writer.h"

#include "common/parallel.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

namespace {

// Rows are gathered into bands of about this many filtered bytes.
constexpr qint64 kBandBytes = qint64(1) << 20;
// A band's compressed bytes go into chunks of at most this length.
constexpr qint64 kMaxChunk = qint64(1) << 30;

// PNG filter type 4: every byte is predicted from its left, upper and
// upper-left neighbours, whichever is nearest to left + upper - upper-left.
// Photographs shrink most with it; with zlib level 3 the file of a photo
// mosaic is about 5 % larger than Qt's (level 6, a filter chosen per row),
// written in a quarter of the time on one core.
constexpr uchar kPaeth = 4;

inline uchar PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return uchar(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One picture row as R, G, B(, A) bytes.
void RowBytes(const QImage& img, int y, int channels, uchar* out)
{
    const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(y));
    const int w = img.width();
    if (channels == 4) {
        for (int x = 0; x < w; ++x, out += 4) {
            const quint32 p = line[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
            out[3] = uchar(p >> 24);
        }
    } else {
        for (int x = 0; x < w; ++x, out += 3) {
            const quint32 p = line[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
        }
    }
}

#if defined(__SSE2__)
// PaethPredictor on eight bytes widened to 16 bits.
inline __m128i PaethPredictor8(__m128i a, __m128i b, __m128i c)
{
    auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}
#endif

// The filter byte and the filtered row; prev is the row above (zeros above the first).
void FilterRow(const uchar* prev, const uchar* cur, qsizetype n, int bpp, uchar* out)
{
    out[0] = kPaeth;
    uchar* d = out + 1;
    qsizetype i = 0;
    for (; i < bpp && i < n; ++i)
        d[i] = uchar(cur[i] - PaethPredictor(0, prev[i], 0));
#if defined(__SSE2__)
    // Sixteen bytes at a time: every prediction reads only unfiltered bytes.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - bpp));
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
        const __m128i lo = PaethPredictor8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                           _mm_unpacklo_epi8(c, zero));
        const __m128i hi = PaethPredictor8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                           _mm_unpackhi_epi8(c, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_sub_epi8(x, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < n; ++i)
        d[i] = uchar(cur[i] - PaethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
}

struct Band {
    int FirstRow = 0, Rows = 0;
    QByteArray Data;             // the compressed piece of the stream
    std::vector<quint32> Crcs;   // CRC of every chunk the piece is cut into
    quint32 Adler = 1;           // checksum of the band's filtered bytes
    qint64 FilteredBytes = 0;
    bool Failed = false;
};

quint32 ChunkCrc(const char* type, const char* data, qint64 size)
{
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    while (size > 0) {
        const uInt n = uInt(std::min<qint64>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), n);
        data += n;
        size -= n;
    }
    return quint32(crc);
}

// Filters and compresses one band. The last band finishes the stream; every
// other ends on a byte boundary, so the pieces can simply be joined.
void CompressBand(const QImage& img, int channels, int level, bool last, Band& band)
{
    const qsizetype rowBytes = qsizetype(img.width()) * channels;
    const size_t n = static_cast<size_t>(rowBytes);
    std::vector<uchar> prev(n, 0), cur(n), filtered(n + 1);
    if (band.FirstRow > 0)
        RowBytes(img, band.FirstRow - 1, channels, prev.data());

    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.Failed = true;
        return;
    }
    const qint64 filteredTotal = qint64(band.Rows) * (rowBytes + 1);
    band.Data.resize(qsizetype(deflateBound(&zs, uLong(filteredTotal)) + 64));
    zs.next_out = reinterpret_cast<Bytef*>(band.Data.data());
    zs.avail_out = uInt(band.Data.size());
    uLong adler = adler32(0, nullptr, 0);
    for (int k = 0; k < band.Rows && !band.Failed; ++k) {
        RowBytes(img, band.FirstRow + k, channels, cur.data());
        FilterRow(prev.data(), cur.data(), rowBytes, channels, filtered.data());
        adler = adler32_z(adler, filtered.data(), filtered.size());
        zs.next_in = filtered.data();
        zs.avail_in = uInt(filtered.size());
        const int flush = k + 1 < band.Rows ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        // deflateBound covers the whole band; growing is only a safeguard.
        for (;;) {
            const int rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR) {
                band.Failed = true;
                break;
            }
            if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out > 0)
                break;
            const qsizetype used = band.Data.size() - qsizetype(zs.avail_out);
            band.Data.resize(band.Data.size() + (1 << 16));
            zs.next_out = reinterpret_cast<Bytef*>(band.Data.data()) + used;
            zs.avail_out = uInt(band.Data.size() - used);
        }
        std::swap(prev, cur);
    }
    band.Data.resize(band.Data.size() - qsizetype(zs.avail_out));
    deflateEnd(&zs);
    band.Adler = quint32(adler);
    band.FilteredBytes = filteredTotal;
    for (qint64 at = 0; at < band.Data.size(); at += kMaxChunk)
        band.Crcs.push_back(ChunkCrc("IDAT", band.Data.constData() + at, std::min<qint64>(kMaxChunk, band.Data.size() - at)));
}

bool WriteChunk(QIODevice& out, const char* type, const char* data, qint64 size, quint32 crc)
{
    uchar head[8];
    qToBigEndian(quint32(size), head);
    std::memcpy(head + 4, type, 4);
    uchar tail[4];
    qToBigEndian(crc, tail);
    return out.write(reinterpret_cast<const char*>(head), 8) == 8 && (size == 0 || out.write(data, size) == size) &&
           out.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

bool WriteChunk(QIODevice& out, const char* type, const QByteArray& data)
{
    return WriteChunk(out, type, data.constData(), data.size(), ChunkCrc(type, data.constData(), data.size()));
}

} // namespace

Status WritePng(const QImage& image, QIODevice& out, const PngWriteOptions& options)
{
    auto fail = [](const QString& text) { return Status::Error(text); };
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return fail(QStringLiteral("the picture is empty"));
    const QImage img = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return fail(QStringLiteral("there is not enough memory to convert the picture"));
    const int w = img.width(), h = img.height();

    // Rows per band: about kBandBytes of filtered bytes, at least one row.
    const qint64 rowBytesMax = qint64(w) * 4 + 1;
    const int bandRows = int(std::clamp<qint64>(kBandBytes / rowBytesMax, 1, h));
    const int bandCount = (h + bandRows - 1) / bandRows;

    // RGB unless some pixel is not opaque.
    std::atomic<bool> translucent{false};
    ParallelFor(bandCount, [&](int b) {
        const int y0 = b * bandRows, y1 = std::min(h, y0 + bandRows);
        for (int y = y0; y < y1 && !translucent.load(std::memory_order_relaxed); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(y));
            quint32 all = 0xFF000000u;
            for (int x = 0; x < w; ++x)
                all &= line[x];
            if (all < 0xFF000000u)
                translucent = true;
        }
    });
    const int channels = translucent ? 4 : 3;
    const int level = std::clamp(options.Level, 1, 9);

    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    if (out.write(kSignature, 8) != 8)
        return fail(out.errorString());
    QByteArray ihdr(13, '\0');
    uchar* p = reinterpret_cast<uchar*>(ihdr.data());
    qToBigEndian(quint32(w), p);
    qToBigEndian(quint32(h), p + 4);
    p[8] = 8;                          // bits per channel
    p[9] = channels == 4 ? 6 : 2;      // colour type: RGBA or RGB
    p[10] = p[11] = p[12] = 0;         // deflate, adaptive filtering, no interlace
    if (!WriteChunk(out, "IHDR", ihdr))
        return fail(out.errorString());
    if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
        QByteArray phys(9, '\0');
        uchar* q = reinterpret_cast<uchar*>(phys.data());
        qToBigEndian(quint32(img.dotsPerMeterX()), q);
        qToBigEndian(quint32(img.dotsPerMeterY()), q + 4);
        q[8] = 1; // per metre
        if (!WriteChunk(out, "pHYs", phys))
            return fail(out.errorString());
    }

    // The zlib header (deflate, 32 KiB window, check bits), then the bands,
    // a few per thread at a time, written in order as they are done.
    static const char kZlibHeader[2] = {'\x78', '\x01'};
    if (!WriteChunk(out, "IDAT", kZlibHeader, 2, ChunkCrc("IDAT", kZlibHeader, 2)))
        return fail(out.errorString());
    const int inFlight = WorkerThreads() * 4;
    uLong adler = adler32(0, nullptr, 0);
    std::vector<Band> bands;
    for (int first = 0; first < bandCount; first += inFlight) {
        const int n = std::min(inFlight, bandCount - first);
        bands.assign(size_t(n), Band());
        for (int i = 0; i < n; ++i) {
            bands[size_t(i)].FirstRow = (first + i) * bandRows;
            bands[size_t(i)].Rows = std::min(bandRows, h - bands[size_t(i)].FirstRow);
        }
        ParallelFor(n, [&](int i) {
            CompressBand(img, channels, level, first + i == bandCount - 1, bands[size_t(i)]);
        });
        for (Band& band : bands) {
            if (band.Failed)
                return fail(QStringLiteral("the picture cannot be compressed"));
            for (qint64 at = 0, k = 0; at < band.Data.size(); at += kMaxChunk, ++k)
                if (!WriteChunk(out, "IDAT", band.Data.constData() + at, std::min<qint64>(kMaxChunk, band.Data.size() - at),
                                band.Crcs[size_t(k)]))
                    return fail(out.errorString());
            adler = adler32_combine(adler, band.Adler, z_off_t(band.FilteredBytes));
        }
    }
    char trailer[4];
    qToBigEndian(quint32(adler), trailer);
    if (!WriteChunk(out, "IDAT", trailer, 4, ChunkCrc("IDAT", trailer, 4)) || !WriteChunk(out, "IEND", QByteArray()))
        return fail(out.errorString());
    return Status::Ok();
}

} // namespace pc
