// The drawing surface every report object paints on: pens, brushes, fonts
// by name, size, style and character set, text with per-character
// advances, clipping, rotated text and pictures. One implementation on Qt's
// painter serves off-screen bitmaps (TBitmap) and PDF files (TPdfDocument);
// all of it works headless. Coordinates are device pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/strings.h"

class TPicture;
class QPaintDevice;

enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psUserStyle };

struct TCanvasPen {
    TColor Color = clBlack;
    double Width = 1;
    TPenStyle Style = psSolid;
    // Square ends reach half the width past each end point; else flat.
    bool SquareCap = true;
    // psUserStyle: on and off run lengths in pixels, alternating.
    std::vector<double> Pattern;
};

struct TCanvasBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TCanvasFont {
    AnsiString Name = "Arial";
    double PixelSize = 13;  // character height in device pixels
    uint8_t Style = 0;      // fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8
    TColor Color = clBlack;
    int Charset = 1;
    double Angle = 0;       // degrees, counter-clockwise
};

struct TPointF {
    double X = 0;
    double Y = 0;
};

struct TTextMetrics {
    double Ascent = 0;
    double Descent = 0;
    double Height = 0;  // ascent + descent
};

class TCanvas {
public:
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TCanvasPen Pen;
    TCanvasBrush Brush;
    TCanvasFont Font;

    // The cells x1..x2-1 by y1..y2-1 in the brush (pen not used).
    void FillRect(double X1, double Y1, double X2, double Y2);
    // Outline in the pen, inside in the brush (bsClear: hollow).
    void Rectangle(double X1, double Y1, double X2, double Y2);
    void RoundRect(double X1, double Y1, double X2, double Y2, double Corner);
    void Ellipse(double X1, double Y1, double X2, double Y2);
    void Polygon(const std::vector<TPointF>& Points);
    void Line(double X1, double Y1, double X2, double Y2);

    // Text with its cell's top-left corner at (X, Y); a rotated font turns
    // it around that point.
    void TextOut(double X, double Y, const WideString& Text);
    // Each character placed at the running sum of the advances before it.
    void TextOutAdvances(double X, double Y, const WideString& Text, const std::vector<double>& Advances);
    double TextWidth(const WideString& Text);
    TTextMetrics TextMetrics();
    // The family the font's name resolves to ("Arial": "Liberation Sans").
    AnsiString ResolvedFamily();

    // Device pixels per inch (96 for bitmaps); a printer's or PDF file's
    // canvas says so, since text takes the device's font heights there.
    int PixelsPerInch() const;
    bool IsPrinter() const;

    void SetClipRect(double X1, double Y1, double X2, double Y2);
    void ResetClip();
    // Pictures stretched into the rectangle; a transparent colour leaves
    // those pixels unpainted.
    void Draw(const TPicture& Picture, double X1, double Y1, double X2, double Y2, bool Smooth = true,
              bool Transparent = false, TColor TransparentColor = clWhite);

    // A printer's canvas on a device its caller keeps alive; painting
    // begins at once. None when the device refuses to be painted on.
    static std::unique_ptr<TCanvas> OnDevice(QPaintDevice* Device);
    // Ends painting on the device: a printer then finishes its document.
    void EndPainting();

    struct TImpl;

private:
    friend class TBitmap;
    friend class TPdfDocument;
    explicit TCanvas(std::unique_ptr<TImpl> Impl);
    std::unique_ptr<TImpl> F;
};

// An off-screen picture, white at creation.
class TBitmap {
public:
    TBitmap(int Width, int Height);
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    int Width() const;
    int Height() const;
    TCanvas& Canvas();
    // The colour of one pixel (0x00BBGGRR); ends painting first.
    TColor Pixel(int X, int Y);
    // PNG, JPEG or BMP by the extension; EFCreateError when it cannot be written.
    void SaveToFile(const std::string& FileName);

    struct TData;
    // The pixels, for the window program's views (qt_image.h); ends
    // painting first.
    TData& Data();

private:
    std::unique_ptr<TData> F;
    std::unique_ptr<TCanvas> FCanvas;
};

class TStream;

// A PDF file painted page by page at a given resolution. Pictures drawn
// again with the same bytes are written into the file once.
class TPdfDocument {
public:
    TPdfDocument(const std::string& FileName, double WidthMM, double HeightMM, int Dpi = 96);
    // Writes into Out, which must outlive Finish.
    TPdfDocument(TStream& Out, double WidthMM, double HeightMM, int Dpi = 96);
    ~TPdfDocument();  // finishes the file
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;
    TCanvas& Canvas();
    void NewPage();
    // The next page on paper of its own size.
    void NewPage(double WidthMM, double HeightMM);
    void SetTitle(const AnsiString& Title);
    void Finish();  // writes the file whole; EWriteError

    struct TData;

private:
    void Begin(double WidthMM, double HeightMM, int Dpi, const std::string& Name);
    std::unique_ptr<TData> F;
    std::unique_ptr<TCanvas> FCanvas;
};

// Makes sure the font and image services can run (a headless application
// when none exists). Called by every canvas; cheap after the first call.
void EnsureGraphics();
