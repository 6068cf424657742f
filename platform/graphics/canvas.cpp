/*
 * Draws shapes, text and pictures with QPainter on an in-memory bitmap, a given paint device or a
 * PDF document. A drawing call settles the clip, hands the current pen, brush or font to the
 * painter kept in TImpl, and then paints. TImpl also records the clip, font and shared pictures in
 * use, so code that changes the painter's state must keep those records in step. A bitmap's canvas
 * begins painting on demand and is paused whenever its image is read, while a PDF canvas stays
 * active from Begin to Finish. PDF output runs from QPdfWriter through TStreamDevice into a
 * stream, and a file is committed only once Finish has seen no write error.
 */
#include "platform/graphics/canvas.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHashSeed>
#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QGlyphRun>
#include <QPdfWriter>
#include <QRawFont>
#include <QPolygonF>
#include <QString>
#include <QSvgRenderer>
#include <cctype>
#include <cmath>
#include <exception>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/graphics/emf_picture.h"
#include "platform/graphics/qt_image.h"

namespace {

QColor ToQColor(TColor c) {
    const uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The length is passed along, so text with a zero character inside is not cut there. The result is
// a copy and does not depend on s afterwards.
QString ToQString(const WideString& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

Qt::BrushStyle ToQtBrush(TBrushStyle s) {
    switch (s) {
    case bsSolid: return Qt::SolidPattern;
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    }
    // Reached only by a value outside the cases above, which then fills solid.
    return Qt::SolidPattern;
}

}  // namespace

// Runs its setup once per process, whichever thread comes first. Canvases, bitmaps and PDF
// documents call it before they touch Qt, because fonts need a QGuiApplication. A program that
// already has its own application object keeps it and gets only the font substitutions.
void EnsureGraphics() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QCoreApplication::instance()) {
            // Qt picks its platform plugin while the application object is constructed, so this
            // has to be set before that. A value already in the environment wins.
            if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // Where Qt would put it anyway, made quietly.
            if (!std::getenv("XDG_RUNTIME_DIR")) {
                const std::string dir = "/tmp/runtime-" + std::to_string(getuid());
                if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
            }
            // QGuiApplication keeps references to argc and argv, so they must live as long as it
            // does; hence static storage rather than locals.
            static int argc = 1;
            static char name[] = "qrep";
            static char* argv[] = {name, nullptr};
            // Qt's PDF writer lays fonts out in hash order: with a fixed seed
            // every run of a headless program writes the same file.
            QHashSeed::setDeterministicGlobalSeed();
            // Lives as long as the process: Qt's own shutdown order is kept.
            new QGuiApplication(argc, argv);
        }
        // fontconfig maps these to the metric-compatible Liberation fonts;
        // the substitutions keep that where its aliases are missing.
        QFont::insertSubstitution("Arial", "Liberation Sans");
        QFont::insertSubstitution("Times New Roman", "Liberation Serif");
        QFont::insertSubstitution("Courier New", "Liberation Mono");
    });
}

struct TCanvas::TImpl {
    QPainter Painter;
    // Borrowed, not owned. Null for a PDF canvas, whose painter is begun by TPdfDocument::Begin
    // and is not resumed by P() once ended.
    QPaintDevice* Device = nullptr;
    int PixelsPerInch = 96;
    bool Printer = false;
    // Painting pauses while the device is read; the next call resumes it.
    QPainter& P() {
        if (!Painter.isActive() && Device) Painter.begin(Device);
        return Painter;
    }
    // Ending loses the painter's state, clip included, so HasApplied is cleared and the next Clip
    // sets the rectangle again. Pen, brush and font need no such record, since the drawing calls
    // that use them hand them over each time.
    void End() {
        if (Painter.isActive()) Painter.end();
        HasApplied = false;
    }

    // A clip rectangle reaches the painter only when something drawn could
    // reach outside it: in a PDF file each clip change restarts the
    // graphics state, which costs time and bytes for every memo.
    bool HasWanted = false, HasApplied = false;
    // Wanted is what SetClipRect asked for, Applied what the painter was last given. They may
    // differ until a drawing call needs the clip; each is meaningful only while its flag is set.
    QRectF Wanted, Applied;
    // Before drawing within Bounds (none: anywhere).
    void Clip(const QRectF* Bounds) {
        // Nothing to cut off: no clip is wanted, or the shape lies wholly inside it. A clip left
        // from earlier drawing may stay if it also contains the shape, and is switched off
        // otherwise. With Wanted at 0..100 and Applied at 0..50, a shape at 10..40 changes
        // nothing, while one at 60..80 turns the old clip off.
        if (!HasWanted || (Bounds && Wanted.contains(*Bounds))) {
            if (HasApplied && !(HasWanted && Bounds && Applied.contains(*Bounds))) {
                Painter.setClipping(false);
                HasApplied = false;
            }
            return;
        }
        // The shape may cross the edge, or its extent is unknown. The painter is touched only if
        // it does not hold this very rectangle already.
        if (!HasApplied || Applied != Wanted) {
            P().setClipRect(Wanted);
            Applied = Wanted;
            HasApplied = true;
        }
    }
    void Clip(const QRectF& Bounds) { Clip(&Bounds); }
    // Bounds of a shape drawn with the pen.
    static QRectF Stroked(QRectF r, const TCanvasPen& p) {
        // The whole pen width plus one unit is added on each side: a pen of width 3 turns 10..20
        // into 6..24. Normalizing first lets lines drawn leftwards or upwards work, and the margin
        // gives a level line some height.
        const double w = std::max(1.0, p.Width) + 1;
        return r.normalized().adjusted(-w, -w, w, w);
    }
    // Keys of the font last handed to the painter: switching is costly.
    AnsiString FontName;
    // Together with FontStyle, a starting value that no ordinary font matches, so the first
    // ApplyFont builds QtFont.
    double FontSize = -1;
    uint8_t FontStyle = 255;
    QFont QtFont;
    // QtFont's glyphs, looked up when first drawn with advances.
    QRawFont RawFont;
    bool RawFontValid = false;
    // PDF only: one image per distinct picture, so that the writer, which
    // knows images by their cache key, embeds each once.
    bool SharePictures = false;
    // Keyed by the picture's bytes, with the transparent colour appended when one is used, so the
    // same picture masked in two colours takes two entries.
    std::unordered_map<std::string, QImage> Pictures;
    // Decoded images are large: a report of many different pictures starts
    // the list afresh rather than holding them all.
    static constexpr int64_t kPicturesBudget = int64_t(64) << 20;
    int64_t PicturesSize = 0;

    // Rebuilds QtFont only when name, size or style differ from the last call. Callers that
    // measure with QtFont or use RawFont must call this first. It also sets the painter's pen to
    // the text colour, so shapes have to call ApplyPen again after text.
    void ApplyFont(const TCanvasFont& f) {
        if (f.Name != FontName || f.PixelSize != FontSize || f.Style != FontStyle) {
            QFont q(QString::fromStdString(AnsiToUtf8(f.Name)));
            // Qt takes whole pixels and refuses sizes below 1: 12.4 becomes 12, and 0.3 becomes 1.
            q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.PixelSize))));
            q.setBold(f.Style & 1);
            q.setItalic(f.Style & 2);
            q.setUnderline(f.Style & 4);
            q.setStrikeOut(f.Style & 8);
            q.setHintingPreference(QFont::PreferNoHinting);
            QtFont = q;
            // The glyph lookup belongs to the previous font; TextOutAdvances fetches it anew when
            // it needs it.
            RawFontValid = false;
            FontName = f.Name;
            FontSize = f.PixelSize;
            FontStyle = f.Style;
        }
        P().setFont(QtFont);
        // Colour is not part of the font keys, so it is handed over on each call, even when the
        // font stays the same.
        P().setPen(ToQColor(f.Color));
    }
    void ApplyPen(const TCanvasPen& p) {
        if (p.Style == psClear || p.Color == clNone) {
            P().setPen(Qt::NoPen);
            return;
        }
        QPen q(ToQColor(p.Color));
        q.setWidthF(std::max(1.0, p.Width));
        q.setCapStyle(p.SquareCap ? Qt::SquareCap : Qt::FlatCap);
        q.setJoinStyle(Qt::MiterJoin);
        switch (p.Style) {
        case psDash: q.setStyle(Qt::DashLine); break;
        case psDot: q.setStyle(Qt::DotLine); break;
        case psDashDot: q.setStyle(Qt::DashDotLine); break;
        case psDashDotDot: q.setStyle(Qt::DashDotDotLine); break;
        case psUserStyle:
            if (!p.Pattern.empty()) {
                QList<qreal> dashes;
                // Qt measures runs in pen widths.
                for (double d : p.Pattern) dashes.push_back(std::max(0.01, d / q.widthF()));
                // Qt wants dash and gap in pairs, so an odd list repeats its last run. With a pen
                // of width 2, runs of 6, 2 and 4 become 3, 1, 2 and then 2 again. An empty pattern
                // leaves the line solid.
                if (dashes.size() % 2) dashes.push_back(dashes.back());
                q.setDashPattern(dashes);
            }
            break;
        default: q.setStyle(Qt::SolidLine); break;
        }
        P().setPen(q);
    }
    void ApplyBrush(const TCanvasBrush& b) {
        if (b.Style == bsClear || b.Color == clNone) P().setBrush(Qt::NoBrush);
        else P().setBrush(QBrush(ToQColor(b.Color), ToQtBrush(b.Style)));
    }
};

TCanvas::TCanvas(std::unique_ptr<TImpl> Impl) : F(std::move(Impl)) {}

// Returns null for a null device or one that refuses painting. The device stays the caller's and
// must outlive the painting, which EndPainting closes early.
std::unique_ptr<TCanvas> TCanvas::OnDevice(QPaintDevice* Device) {
    EnsureGraphics();
    auto impl = std::make_unique<TImpl>();
    if (!Device || !impl->Painter.begin(Device)) return nullptr;
    impl->Device = Device;
    impl->PixelsPerInch = Device->logicalDpiX();
    impl->Printer = true;
    return std::unique_ptr<TCanvas>(new TCanvas(std::move(impl)));
}

void TCanvas::EndPainting() {
    F->End();
    // Not begun again by a later call: the device's document is over.
    F->Device = nullptr;
}
// Defined here because destroying the unique_ptr needs the full TImpl type.
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(double X1, double Y1, double X2, double Y2) {
    // An empty or reversed rectangle paints nothing. The right and bottom edges are exclusive, so
    // 10 to 20 fills ten units, and with no pen involved the clip test needs no margin.
    if (Brush.Style == bsClear || Brush.Color == clNone || X2 <= X1 || Y2 <= Y1) return;
    F->Clip(QRectF(X1, Y1, X2 - X1, Y2 - Y1));
    F->P().fillRect(QRectF(X1, Y1, X2 - X1, Y2 - Y1), QBrush(ToQColor(Brush.Color), ToQtBrush(Brush.Style)));
}

// X2 and Y2 are exclusive, while Qt runs the outline along the far edge of the rectangle it gets.
// Hence the one unit less: from 0 to 10 the lines lie at 0 and 9. RoundRect and Ellipse do the
// same.
void TCanvas::Rectangle(double X1, double Y1, double X2, double Y2) {
    F->Clip(TImpl::Stroked(QRectF(X1, Y1, X2 - X1, Y2 - Y1), Pen));
    F->ApplyPen(Pen);
    F->ApplyBrush(Brush);
    F->P().drawRect(QRectF(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
}

void TCanvas::RoundRect(double X1, double Y1, double X2, double Y2, double Corner) {
    F->Clip(TImpl::Stroked(QRectF(X1, Y1, X2 - X1, Y2 - Y1), Pen));
    F->ApplyPen(Pen);
    F->ApplyBrush(Brush);
    // Corner is the full width of the corner's ellipse and Qt wants radii, so 8 gives a radius of
    // 4.
    F->P().drawRoundedRect(QRectF(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), Corner / 2, Corner / 2);
}

void TCanvas::Ellipse(double X1, double Y1, double X2, double Y2) {
    F->Clip(TImpl::Stroked(QRectF(X1, Y1, X2 - X1, Y2 - Y1), Pen));
    F->ApplyPen(Pen);
    F->ApplyBrush(Brush);
    F->P().drawEllipse(QRectF(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
}

void TCanvas::Polygon(const std::vector<TPointF>& Points) {
    F->ApplyPen(Pen);
    F->ApplyBrush(Brush);
    QPolygonF poly;
    for (const TPointF& p : Points) poly << QPointF(p.X, p.Y);
    F->Clip(TImpl::Stroked(poly.boundingRect(), Pen));
    F->P().drawPolygon(poly);
}

void TCanvas::Line(double X1, double Y1, double X2, double Y2) {
    F->Clip(TImpl::Stroked(QRectF(QPointF(X1, Y1), QPointF(X2, Y2)), Pen));
    F->ApplyPen(Pen);
    F->P().drawLine(QPointF(X1, Y1), QPointF(X2, Y2));
}

void TCanvas::TextOut(double X, double Y, const WideString& Text) {
    // The text's extent is not worked out, so a wanted clip is always applied. This must precede
    // save() and the rotation: the rectangle is in unrotated canvas coordinates, and a clip set
    // after save() would be undone by restore() while HasApplied still claimed it.
    F->Clip(nullptr);
    F->ApplyFont(Font);
    const QFontMetricsF m(F->QtFont);
    if (Font.Angle != 0) {
        F->P().save();
        F->P().translate(X, Y);
        // Qt turns clockwise for positive angles, so the minus sign makes Font.Angle
        // counterclockwise. The turn is around (X, Y), the top left corner of the text.
        F->P().rotate(-Font.Angle);
        F->P().drawText(QPointF(0, m.ascent()), ToQString(Text));
        F->P().restore();
    } else {
        // Y is the top of the line but Qt draws from the baseline: with Y at 100 and an ascent of
        // 12 the baseline is at 112.
        F->P().drawText(QPointF(X, Y + m.ascent()), ToQString(Text));
    }
}

// Places each character by the given advances instead of the font's own. Advances may be shorter
// than Text; the remaining characters then use their natural widths.
void TCanvas::TextOutAdvances(double X, double Y, const WideString& Text, const std::vector<double>& Advances) {
    F->ApplyFont(Font);
    const QFontMetricsF m(F->QtFont);
    // One run of glyphs at the given places: one text object in a PDF file
    // and no shaping per character. Characters the font lacks take the
    // slower way, which finds them in another font.
    if (!F->RawFontValid) {
        F->RawFont = QRawFont::fromFont(F->QtFont);
        F->RawFontValid = true;
    }
    if (F->RawFont.isValid() && !Text.empty()) {
        const QString q = ToQString(Text);
        QList<quint32> glyphs = F->RawFont.glyphIndexesForString(q);
        // Index i has to mean the same character in glyphs, Text and Advances, so the counts must
        // agree. Glyph 0 is the font's mark for a missing character.
        bool complete = glyphs.size() == q.size();
        for (qsizetype i = 0; complete && i < glyphs.size(); ++i) complete = glyphs[i] != 0;
        if (complete) {
            const bool rotated = Font.Angle != 0;
            // Unrotated runs are placed directly: no saved and restored state.
            const double ox = rotated ? 0 : X, oy = rotated ? 0 : Y;
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            double x = 0;
            QList<QPointF> natural;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                // The position is stored before x grows, so an advance moves the next glyph and
                // not its own. With X at 100 and advances 5 and 7, three glyphs start at 100, 105
                // and 112.
                positions.push_back(QPointF(ox + x, oy + m.ascent()));
                if (static_cast<size_t>(i) < Advances.size()) {
                    x += Advances[static_cast<size_t>(i)];
                } else {
                    // Fetched for the whole run at the first character without a given advance,
                    // and not at all if every advance is given.
                    if (natural.isEmpty()) natural = F->RawFont.advancesForGlyphIndexes(glyphs);
                    x += natural[i].x();
                }
            }
            QGlyphRun run;
            run.setRawFont(F->RawFont);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            // A raw font knows nothing of underline and strikeout, so the run has to carry them.
            run.setUnderline(Font.Style & 4);
            run.setStrikeOut(Font.Style & 8);
            if (rotated) {
                F->Clip(nullptr);
                F->P().save();
                F->P().translate(X, Y);
                F->P().rotate(-Font.Angle);
                F->P().drawGlyphRun(QPointF(0, 0), run);
                F->P().restore();
            } else {
                if (F->HasWanted) {
                    // The glyphs' ink, which may reach past their advances.
                    QRectF ink;
                    for (qsizetype i = 0; i < glyphs.size(); ++i)
                        ink |= F->RawFont.boundingRect(glyphs[i]).translated(positions[i]);
                    F->Clip(ink.adjusted(-1, -1, 1, 1));
                } else {
                    F->Clip(nullptr);
                }
                F->P().drawGlyphRun(QPointF(0, 0), run);
            }
            return;
        }
    }
    F->Clip(nullptr);
    F->P().save();
    F->P().translate(X, Y);
    if (Font.Angle != 0) F->P().rotate(-Font.Angle);
    double x = 0;
    // The origin is already moved and turned, so x runs along the baseline from 0. Each character
    // is drawn on its own, which lets Qt substitute a font for it.
    for (size_t i = 0; i < Text.size(); ++i) {
        F->P().drawText(QPointF(x, m.ascent()), QString(QChar(Text[i])));
        x += i < Advances.size() ? Advances[i] : m.horizontalAdvance(QChar(Text[i]));
    }
    F->P().restore();
}

// Measures with the same rounded pixel size that drawing uses. Like the other queries below it
// goes through ApplyFont, so on a bitmap it resumes painting.
double TCanvas::TextWidth(const WideString& Text) {
    F->ApplyFont(Font);
    return QFontMetricsF(F->QtFont).horizontalAdvance(ToQString(Text));
}

TTextMetrics TCanvas::TextMetrics() {
    F->ApplyFont(Font);
    const QFontMetricsF m(F->QtFont);
    // The height is ascent plus descent; the font's extra line spacing is not included.
    return {m.ascent(), m.descent(), m.ascent() + m.descent()};
}

AnsiString TCanvas::ResolvedFamily() {
    F->ApplyFont(Font);
    // QFontInfo names the font Qt actually matched, which can differ from Font.Name after a
    // substitution.
    return Utf8ToAnsi(QFontInfo(F->QtFont).family().toStdString());
}

int TCanvas::PixelsPerInch() const { return F->PixelsPerInch; }
bool TCanvas::IsPrinter() const { return F->Printer; }

// Only records the rectangle; Clip passes it to the painter when something drawn might cross it.
void TCanvas::SetClipRect(double X1, double Y1, double X2, double Y2) {
    F->Wanted = QRectF(X1, Y1, X2 - X1, Y2 - Y1);
    F->HasWanted = true;
}

void TCanvas::ResetClip() {
    F->HasWanted = false;
    // Uses Painter directly, since P() would begin painting on a paused device merely to switch a
    // clip off.
    if (F->HasApplied && F->Painter.isActive()) F->Painter.setClipping(false);
    F->HasApplied = false;
}

namespace {

// A metafile's drawing, its frame stretched over Target; as an empty frame
// where it cannot be drawn. Vectors stay vectors on PDF and printers.
void DrawMetafile(QPainter& P, const TPicture& Picture, const QRectF& Target, bool Smooth) {
    // Only the enhanced format is asked for a vector form, so a pfMetafile picture always ends up
    // as the grey frame.
    QSvgRenderer* svg =
        Picture.Format() == TPictureFormat::pfEnhMetafile ? Picture.Image()->Vector(Picture.Bytes()) : nullptr;
    P.save();
    if (!svg) {
        P.setPen(QPen(QColor(128, 128, 128), 0));
        P.setBrush(Qt::NoBrush);
        P.drawRect(Target.adjusted(0, 0, -1, -1));
        P.restore();
        return;
    }
    // The SVG covers the header's bounds (device units); the frame, in the
    // same units, is what fills the target.
    QRectF place = Target;
    TEmfHeader h;
    TEmfRect bounds;
    double l, t, w, hh;
    if (ReadEmfHeader(Picture.Bytes(), h) && EmfSvgBounds(h, bounds) && h.FrameInDevice(l, t, w, hh)) {
        // Scale from frame units to the target, then offset by where the drawing starts within the
        // frame. For a target 200 wide and a frame 100 wide starting at 10, sx is 2, and bounds
        // starting at 15 put the drawing 10 units right of the target's edge. If any header step
        // fails, the SVG simply fills the target.
        const double sx = Target.width() / w, sy = Target.height() / hh;
        const QRectF box = svg->viewBoxF();
        place = QRectF(Target.x() + (bounds.Left - l) * sx, Target.y() + (bounds.Top - t) * sy, box.width() * sx,
                       box.height() * sy);
    }
    // Ink outside the frame is not the picture's to show (the SVG itself
    // draws past its view box).
    P.setClipRect(Target, Qt::IntersectClip);
    P.setRenderHint(QPainter::Antialiasing, Smooth);
    P.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
    svg->render(&P, place);
    P.restore();
}

}  // namespace

// Stretches the picture over the rectangle. Metafiles go to DrawMetafile and ignore the
// transparency arguments; other pictures are drawn as images, masked and shared where asked.
void TCanvas::Draw(const TPicture& Picture, double X1, double Y1, double X2, double Y2, bool Smooth, bool Transparent,
                   TColor TransparentColor) {
    if (!Picture.CanDraw()) return;
    F->Clip(QRectF(QPointF(X1, Y1), QPointF(X2, Y2)).normalized());
    if (Picture.Format() == TPictureFormat::pfEnhMetafile || Picture.Format() == TPictureFormat::pfMetafile) {
        DrawMetafile(F->P(), Picture, QRectF(X1, Y1, X2 - X1, Y2 - Y1), Smooth);
        return;
    }
    const QImage* img = &Picture.Image()->Image;
    QImage masked;
    std::string key;
    if (F->SharePictures) {
        key = Picture.Bytes();
        if (Transparent) key += "/" + std::to_string(TransparentColor);
        auto it = F->Pictures.find(key);
        if (it != F->Pictures.end()) {
            F->P().setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
            F->P().drawImage(QRectF(X1, Y1, X2 - X1, Y2 - Y1), it->second);
            return;
        }
    }
    if (Transparent) {
        // The conversion ensures an alpha channel, and scanLine detaches the copy, so the
        // picture's own image stays unchanged. Pixels are compared without alpha, and a match
        // becomes 0, fully transparent.
        masked = img->convertToFormat(QImage::Format_ARGB32);
        const QRgb key = ToQColor(TransparentColor).rgb() & 0xFFFFFF;
        for (int y = 0; y < masked.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
        }
        img = &masked;
    }
    if (F->SharePictures) {
        const int64_t size = static_cast<int64_t>(key.size()) + img->sizeInBytes();
        // Starting afresh is safe for img, which points at masked or at the picture and not into
        // the list. A picture larger than the whole budget is still stored, and the next new one
        // clears it.
        if (F->PicturesSize + size > TImpl::kPicturesBudget) {
            F->Pictures.clear();
            F->PicturesSize = 0;
        }
        F->PicturesSize += size;
        // The stored QImage shares its pixels and cache key with the original, and later draws
        // reuse this entry. The key is moved away here, so its size had to be counted before.
        img = &F->Pictures.emplace(std::move(key), *img).first->second;
    }
    F->P().setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
    F->P().drawImage(QRectF(X1, Y1, X2 - X1, Y2 - Y1), *img);
}

// --- TBitmap ---

TBitmap::TBitmap(int Width, int Height) : F(std::make_unique<TData>()) {
    EnsureGraphics();
    // A QImage with a zero side is null and cannot be painted on, so each side is at least 1. New
    // pixels are uninitialized until the fill.
    F->Image = QImage(std::max(1, Width), std::max(1, Height), QImage::Format_RGB32);
    F->Image.fill(Qt::white);
}

TBitmap::~TBitmap() {
    // The painter must let go of the image while it still exists; the members are destroyed only
    // after this body.
    if (FCanvas) FCanvas->F->End();
}

int TBitmap::Width() const { return F->Image.width(); }
int TBitmap::Height() const { return F->Image.height(); }

// Created on first use and kept. The painter begins only with the first call that needs it, and
// again after each pause.
TCanvas& TBitmap::Canvas() {
    if (!FCanvas) {
        auto impl = std::make_unique<TCanvas::TImpl>();
        impl->Device = &F->Image;
        FCanvas.reset(new TCanvas(std::move(impl)));
    }
    return *FCanvas;
}

// Pauses painting before giving out the image. A canvas call made afterwards resumes it, so fetch
// the data again after drawing.
TBitmap::TData& TBitmap::Data() {
    if (FCanvas) FCanvas->F->End();
    return *F;
}

TColor TBitmap::Pixel(int X, int Y) {
    if (FCanvas) FCanvas->F->End();
    // Outside the bitmap the answer is clNone, not an error. Inside, red goes into the lowest
    // byte: pure red gives 255 and pure blue 255 shifted left by 16.
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return clNone;
    const QRgb p = F->Image.pixel(X, Y);
    return static_cast<TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

void TBitmap::SaveToFile(const std::string& FileName) {
    if (FCanvas) FCanvas->F->End();
    // Encoded in memory first, so that the file is written whole or not at all.
    const std::string name = FileName;
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "png" : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An extension not listed here, or none at all, gives PNG data; the file name itself is kept
    // as passed.
    if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "bmp") ext = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!F->Image.save(&buffer, ext.c_str())) throw EFCreateError(Format(msg::FCreateError, {FileName}));
    TAtomicFileStream out(FileName);
    out.Write(bytes.constData(), bytes.size());
    out.Commit();
}

// --- TPdfDocument ---

namespace {
// Hands what the PDF writer produces to the all-or-nothing file writer.
class TStreamDevice : public QIODevice {
public:
    explicit TStreamDevice(TStream& Out) : FOut(Out) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    // The first failure of the stream, kept for Finish to rethrow. Exceptions are caught in
    // writeData so that they do not unwind through Qt's code.
    std::exception_ptr Error;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Len) override {
        // After one failure nothing more is written, so the stream gets no later bytes following a
        // gap.
        if (Error) return -1;
        try {
            FOut.WriteBuffer(Data, Len);
        } catch (...) {
            Error = std::current_exception();
            return -1;
        }
        return Len;
    }

private:
    TStream& FOut;
};
}  // namespace

// Each member uses the one above it: the writer writes to the device, the device to the file.
// Members are destroyed in reverse order, so this order must stay.
struct TPdfDocument::TData {
    std::unique_ptr<TAtomicFileStream> File;  // none when writing into a caller's stream
    std::unique_ptr<TStreamDevice> Device;
    std::unique_ptr<QPdfWriter> Writer;
};

TPdfDocument::TPdfDocument(const std::string& FileName, double WidthMM, double HeightMM, int Dpi)
    : F(std::make_unique<TData>()) {
    EnsureGraphics();
    F->File = std::make_unique<TAtomicFileStream>(FileName);
    F->Device = std::make_unique<TStreamDevice>(*F->File);
    Begin(WidthMM, HeightMM, Dpi, FileName);
}

// Out is only referenced and must outlive the document, because the end of the PDF is written in
// Finish, at the latest from the destructor.
TPdfDocument::TPdfDocument(TStream& Out, double WidthMM, double HeightMM, int Dpi) : F(std::make_unique<TData>()) {
    EnsureGraphics();
    F->Device = std::make_unique<TStreamDevice>(Out);
    Begin(WidthMM, HeightMM, Dpi, "PDF");
}

void TPdfDocument::Begin(double WidthMM, double HeightMM, int Dpi, const std::string& Name) {
    F->Writer = std::make_unique<QPdfWriter>(F->Device.get());
    F->Writer->setCreator("QRep");
    F->Writer->setResolution(Dpi);
    F->Writer->setPageSize(QPageSize(QSizeF(WidthMM, HeightMM), QPageSize::Millimeter));
    // Without margins the canvas origin is the corner of the paper. At 300 dpi a page 210 mm wide
    // then spans about 2480 units.
    F->Writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    auto impl = std::make_unique<TCanvas::TImpl>();
    impl->SharePictures = true;
    impl->PixelsPerInch = Dpi;
    impl->Printer = true;
    // Starting the painter opens the first page, so resolution, size and margins are set before
    // it.
    if (!impl->Painter.begin(F->Writer.get())) throw EFCreateError(Format(msg::FCreateError, {Name}));
    FCanvas.reset(new TCanvas(std::move(impl)));
}

TPdfDocument::~TPdfDocument() {
    // A failure here leaves no file behind; Finish reports it to callers that ask.
    try {
        Finish();
    } catch (...) {
    }
}

TCanvas& TPdfDocument::Canvas() {
    // Finish destroys the canvas, so a reference obtained earlier must not be used after it. The
    // NewPage methods return quietly in that state instead.
    if (!FCanvas) throw EStreamError("The PDF file is already finished");
    return *FCanvas;
}

void TPdfDocument::NewPage() {
    if (FCanvas) F->Writer->newPage();
}

void TPdfDocument::NewPage(double WidthMM, double HeightMM) {
    if (!FCanvas) return;
    // Applies to the page that newPage starts.
    F->Writer->setPageSize(QPageSize(QSizeF(WidthMM, HeightMM), QPageSize::Millimeter));
    F->Writer->newPage();
}

void TPdfDocument::SetTitle(const AnsiString& Title) {
    F->Writer->setTitle(QString::fromStdString(AnsiToUtf8(Title)));
}

// The order matters: ending the painter writes the rest of the PDF, so the device's error is
// checked only afterwards, and the file is committed only if there was none. Because FCanvas is
// already reset when an error is rethrown, a second call, such as the destructor's, returns at
// once and commits nothing.
void TPdfDocument::Finish() {
    if (!FCanvas) return;
    FCanvas->F->End();
    FCanvas.reset();
    F->Writer.reset();
    if (F->Device->Error) std::rethrow_exception(F->Device->Error);
    if (F->File) F->File->Commit();
}
