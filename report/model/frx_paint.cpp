// How each view kind paints itself. Coordinates are worked out once per
// call as whole device pixels, as the printed output has them.
#include <algorithm>
#include <cmath>

#include "platform/number_format.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_draw_text.h"
#include "report/model/frx_kept_objects.h"
#include "report/model/frx_memo_text.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(Extended v) { return static_cast<int>(std::lround(static_cast<double>(v))); }

// Double, alternating-dot and square styles fall to solid here; a caller that wants them to look
// different has to treat them before.
TPenStyle PenStyleOf(TfrxFrameStyle s) {
    switch (s) {
    case fsDash: return psDash;
    case fsDot: return psDot;
    case fsDashDot: return psDashDot;
    case fsDashDotDot: return psDashDotDot;
    default: return psSolid;
    }
}

// Depends on the hatch styles standing next to each other in TBrushStyle.
bool IsHatch(TBrushStyle s) { return s >= bsHorizontal && s <= bsDiagCross; }

}  // namespace

// Rounds the absolute edges, not the size, so that touching objects meet on one pixel. At scale 1
// an object at 10.4 with width 10.4 ends at 20.8, pixel 21, just where a neighbour starting at
// 20.8 begins; a rounded width would end it at 20.
TfrxView::TPaintBox TfrxView::BeginDraw(Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) const {
    TPaintBox b{};
    b.ScaleX = ScaleX;
    b.ScaleY = ScaleY;
    b.X = Round(OffsetX + ScaleX * AbsLeft());
    b.Y = Round(OffsetY + ScaleY * AbsTop());
    b.X1 = Round(OffsetX + ScaleX * (AbsLeft() + Width()));
    b.Y1 = Round(OffsetY + ScaleY * (AbsTop() + Height()));
    // The shadow lies inside the object's bounds, so the box proper gives up that much at the
    // right and bottom.
    if (FFrame.DropShadow) {
        b.X1 -= Round(ScaleX * FFrame.ShadowWidth);
        b.Y1 -= Round(ScaleY * FFrame.ShadowWidth);
    }
    b.DX = b.X1 - b.X;
    b.DY = b.Y1 - b.Y;
    // Can become 0 for a thin frame at a small scale: DrawFrame then draws no lines, while line
    // and shape pens are raised to at least 1.
    b.FrameWidth = Round(ScaleX * FFrame.Width());
    return b;
}

void TfrxView::DrawBackground(TCanvas& Canvas, const TPaintBox& B) {
    if (Color != clNone) {
        // X1 and Y1 belong to the box, since the right and bottom frame lines run on them; hence
        // the + 1.
        Canvas.Brush = {Color, bsSolid};
        Canvas.FillRect(B.X, B.Y, B.X1 + 1, B.Y1 + 1);
    }
    // Comes second so that the strokes lie over the colour fill. They take the frame's colour, or
    // black when the frame has none.
    if (IsHatch(BrushStyle)) {
        Canvas.Brush = {FFrame.Color() == clNone ? clBlack : FFrame.Color(), BrushStyle};
        Canvas.FillRect(B.X, B.Y, B.X1 + 1, B.Y1 + 1);
    }
}

// OuterX and OuterY point away from the object, for example -1, 0 for the left side; only the
// double style uses them, to find the inner side.
void TfrxView::DrawFrameLine(TCanvas& Canvas, const TPaintBox& B, const TfrxFrameLine& Line, int X1, int Y1, int X2,
                             int Y2, int OuterX, int OuterY) {
    const int w = Round(B.ScaleX * Line.Width);
    if (w <= 0 || Line.Color == clNone) return;
    TCanvasPen pen;
    pen.Color = Line.Color;
    switch (Line.Style) {
    case fsSolid:
        pen.Width = w;
        Canvas.Pen = pen;
        Canvas.Line(X1, Y1, X2, Y2);
        return;
    case fsDouble: {
        // Outer line on the edge, the inner one two widths in; the
        // background already shows the object's colour between them.
        pen.Width = w;
        Canvas.Pen = pen;
        Canvas.Line(X1, Y1, X2, Y2);
        // With w = 2 a left edge at 100 gets its inner line at 104 and a right edge at 300 gets it
        // at 296.
        const int ix = -OuterX * 2 * w, iy = -OuterY * 2 * w;
        Canvas.Line(X1 + ix, Y1 + iy, X2 + ix, Y2 + iy);
        return;
    }
    case fsAltDot:
    case fsSquare:
        // The alternating dot keeps a one-pixel pen and reaches its width through the parallel
        // lines below; the square style uses a full-width pen with dashes and gaps as long as the
        // line is wide.
        pen.Width = fsAltDot == Line.Style ? 1 : w;
        pen.Style = psUserStyle;
        pen.Pattern = Line.Style == fsAltDot ? std::vector<double>{1, 1} : std::vector<double>{double(w), double(w)};
        pen.SquareCap = false;
        break;
    default:
        pen.Width = 1;
        pen.Style = PenStyleOf(Line.Style);
        pen.SquareCap = false;
        break;
    }
    Canvas.Pen = pen;
    // One stroke is enough when the pen already has the whole width, as for squares and for any
    // one-pixel line.
    if (pen.Width >= w) {
        Canvas.Line(X1, Y1, X2, Y2);
        return;
    }
    // Parallel one-pixel lines over the width, centred on the edge.
    const bool vertical = X1 == X2;
    // For w = 3 the offsets are -1, 0, 1 and for w = 4 they are -2, -1, 0, 1. The shift goes along
    // one axis only, which suits the upright and level lines of a frame.
    for (int k = 0; k < w; ++k) {
        const int d = k - w / 2;
        if (vertical) Canvas.Line(X1 + d, Y1, X2 + d, Y2);
        else Canvas.Line(X1, Y1 + d, X2, Y2 + d);
    }
}

void TfrxView::DrawFrame(TCanvas& Canvas, const TPaintBox& B) {
    if (FFrame.DropShadow) {
        const int tx = Round(B.ScaleX * FFrame.ShadowWidth), ty = Round(B.ScaleY * FFrame.ShadowWidth);
        Canvas.Brush = {FFrame.ShadowColor, bsSolid};
        Canvas.FillRect(B.X1 + 1, B.Y + tx, B.X1 + 1 + tx, B.Y1 + 1);
        Canvas.FillRect(B.X + ty, B.Y1 + 1, B.X1 + 1 + ty, B.Y1 + 1 + ty);
    }
    // Placed after the shadow, so a view without frame lines still casts one.
    if (FFrame.Typ == 0 || FFrame.Color() == clNone || B.FrameWidth == 0) return;
    const TfrxFrameTypes t = FFrame.Typ;
    // Each side has its own width, colour and style. Top and bottom are drawn last and so cover
    // the corners.
    if (t & ftLeft) DrawFrameLine(Canvas, B, FFrame.LeftLine, B.X, B.Y, B.X, B.Y1, -1, 0);
    if (t & ftRight) DrawFrameLine(Canvas, B, FFrame.RightLine, B.X1, B.Y, B.X1, B.Y1, 1, 0);
    if (t & ftTop) DrawFrameLine(Canvas, B, FFrame.TopLine, B.X, B.Y, B.X1, B.Y, 0, -1);
    if (t & ftBottom) DrawFrameLine(Canvas, B, FFrame.BottomLine, B.X, B.Y1, B.X1, B.Y1, 0, 1);
}

void TfrxView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground(Canvas, b);
    DrawFrame(Canvas, b);
}

// Draws just background and frame; the check box below starts from this and adds its mark.
void TfrxKeptView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    TfrxView::Paint(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
}

// --- memo ---

void TfrxCustomMemoView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    // Has to live until the method returns, because its destructor puts the template back. It
    // comes first so that both FitWidth and the drawer work on the filled-in text.
    const TfrxPageMacroScope macros(*this);
    // Must precede BeginDraw, which reads the width for the box.
    if (AutoWidth && !IsDesigning()) FitWidth();
    const TColor savedColor = Color;
    const bool highlighted = HighlightActive();
    // DrawBackground reads the member, so the highlight colour is put there for this painting and
    // taken back at the end. A highlight without colour leaves the memo's own.
    if (highlighted && FHighlight->Color != clNone) Color = FHighlight->Color;
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    const int gx = Round(ScaleX * GapX), gy = Round(ScaleY * GapY);
    const Extended fw = FFrame.Width();
    int tl = b.X + gx, tt = b.Y + gy, tr = b.X1 - gx + 1, tb = b.Y1 - gy + 1;
    // Frame lines are centred on the edge, so only their inner half takes room from the text. At
    // scale 1 a frame 3 wide moves the left side in by 1 and the right side by 1.5, rounded to 2.
    // Sides without a line lose nothing but the gap.
    if (FFrame.Typ & ftLeft) tl += Round((ScaleX * fw - 1) / 2);
    if (FFrame.Typ & ftTop) tt += Round((ScaleY * fw - 1) / 2);
    if (FFrame.Typ & ftRight) tr -= Round(ScaleX * fw / 2);
    if (FFrame.Typ & ftBottom) tb -= Round(ScaleY * fw / 2);

    DrawBackground(Canvas, b);
    DrawFrame(Canvas, b);

    const TGraphicFont& f = highlighted ? FHighlight->Font : GetFont();
    TWideStrings shown;
    // The designer shows the binding in place of the text, such as [Orders."Total"]. In all other
    // cases the list stays empty and FMemo is drawn.
    if (IsDesigning() && IsDataField())
        shown.Add(AnsiToWide("[" + DataSet()->UserName() + ".\"" + DataField + "\"]"));
    TfrxDrawText& drawer = frxDrawTextOf(this);
    // SetMemo leaves its state in the drawer, and LineHeight and DrawText read it later, so the
    // lock has to be held from here to the end of the drawing.
    std::lock_guard<std::mutex> guard(drawer.Lock());
    drawer.SetMemo(*this, f, shown.Count() ? shown : FMemo, ScaleX, ScaleY, {Extended(tl), Extended(tt), Extended(tr), Extended(tb)});

    if (Underlines && FRotation == 0) {
        TCanvasPen pen;
        pen.Color = FFrame.Color();
        pen.Width = std::max(1, b.FrameWidth);
        Canvas.Pen = pen;
        const Extended lineHeight = drawer.LineHeight();
        // Starts below the first text line. At scale 1 with top 100, line height 16, GapY 1 and
        // LineSpacing 2 the lines come at 116, 132 and so on, up to the bottom edge. The sum stays
        // fractional and is rounded per line, so errors do not add up.
        for (Extended y = b.Y + ScaleY * (lineHeight + GapY - LineSpacing + 1); y < b.Y1; y += ScaleY * lineHeight)
            Canvas.Line(b.X, std::round(static_cast<double>(y)), b.X1, std::round(static_cast<double>(y)));
    }
    drawer.DrawText(Canvas, HAlign, VAlign);
    Color = savedColor;
}

// --- line ---

void TfrxCustomLineView::DrawArrow(TCanvas& Canvas, double TipX, double TipY, double FromX, double FromY,
                                   double ScaleX, int PenWidth) {
    // The vector runs from the tip back along the line, the way the wings lie.
    double ux = FromX - TipX, uy = FromY - TipY;
    // Ends less than 8 pixels apart horizontally count as an upright line. This also covers
    // coinciding ends, which would otherwise divide by a zero length; they get the direction 0, 1.
    if (std::fabs(ux) < 8) {
        ux = 0;
        uy = uy < 0 ? -1 : 1;
    } else {
        const double len = std::hypot(ux, uy);
        ux /= len;
        uy /= len;
    }
    // The wings' base point lies ArrowLength behind the tip, and each wing stands ArrowWidth to
    // its side, so the head is twice that wide. At scale 1, tip 100, 50 with the line coming from
    // the left, length 20 and width 5 give wings at 80, 45 and 80, 55.
    const double bx = TipX + ux * ArrowLength * ScaleX, by = TipY + uy * ArrowLength * ScaleX;
    const double px = -uy * ArrowWidth * ScaleX, py = ux * ArrowWidth * ScaleX;
    const TPointF w1{bx + px, by + py}, w2{bx - px, by - py}, tip{TipX, TipY};
    TCanvasPen pen;
    pen.Color = FFrame.Color();
    pen.Width = std::max(1, PenWidth);
    Canvas.Pen = pen;
    if (ArrowSolid) {
        Canvas.Brush = {FFrame.Color(), bsSolid};
        Canvas.Polygon({w1, tip, w2});
    } else {
        Canvas.Line(w1.X, w1.Y, tip.X, tip.Y);
        Canvas.Line(w2.X, w2.Y, tip.X, tip.Y);
    }
}

void TfrxCustomLineView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    Straighten();
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    // The diagonal line and the arrows do not test the colour themselves, so a line without colour
    // ends here.
    if (FFrame.Color() == clNone) return;
    if (Diagonal) {
        TCanvasPen pen;
        pen.Color = FFrame.Color();
        pen.Width = std::max(1, b.FrameWidth);
        // A diagonal has no inner side for a second line, so the double style is drawn as a single
        // solid one.
        pen.Style = FFrame.Style() == fsDouble ? psSolid : PenStyleOf(FFrame.Style());
        Canvas.Pen = pen;
        Canvas.Line(b.X, b.Y, b.X1, b.Y1);
    } else {
        // A straight line is drawn as the frame sides that are switched on in Typ.
        DrawFrame(Canvas, b);
    }
    const double sx = static_cast<double>(ScaleX);
    // The tip comes first, then the other end, which gives the direction.
    if (ArrowStart) DrawArrow(Canvas, b.X, b.Y, b.X1, b.Y1, sx, b.FrameWidth);
    if (ArrowEnd) DrawArrow(Canvas, b.X1, b.Y1, b.X, b.Y, sx, b.FrameWidth);
}

// --- shape ---

void TfrxShapeView::DrawShape(TCanvas& Canvas, int X, int Y, int X1, int Y1, int FrameWidth, Extended ScaleX) {
    const int dx = X1 - X, dy = Y1 - Y;
    switch (Shape) {
    case skRectangle: Canvas.Rectangle(X, Y, X1 + 1, Y1 + 1); break;
    case skRoundRectangle: {
        // Without a curve the corner is a quarter of the shorter side: 10 for a box of 100 x 40.
        // Otherwise it grows with the scale: curve 2 at scale 1.5 gives 30.
        const double corner = Curve == 0 ? std::min(dx, dy) / 4.0 : Curve * static_cast<double>(ScaleX) * 10;
        Canvas.RoundRect(X, Y, X1 + 1, Y1 + 1, corner);
        break;
    }
    case skEllipse: Canvas.Ellipse(X, Y, X1 + 1, Y1 + 1); break;
    case skTriangle: Canvas.Polygon({{double(X1), double(Y1)}, {double(X), double(Y1)}, {X + dx / 2.0, double(Y)}}); break;
    case skDiamond:
        Canvas.Polygon({{X + dx / 2.0, double(Y)},
                        {double(X1), Y + dy / 2.0},
                        {X + dx / 2.0, double(Y1)},
                        {double(X), Y + dy / 2.0}});
        break;
    // Rises from bottom left to top right; the other diagonal falls from top left to bottom right.
    case skDiagonal1: Canvas.Line(X, Y1, X1, Y); break;
    case skDiagonal2: Canvas.Line(X, Y, X1, Y1); break;
    }
    (void)FrameWidth;
}

void TfrxShapeView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    TCanvasPen pen;
    pen.Color = FFrame.Color();
    pen.Width = std::max(1, b.FrameWidth);
    pen.SquareCap = false;
    const bool dbl = FFrame.Style() == fsDouble;
    if (FFrame.Style() == fsAltDot || FFrame.Style() == fsSquare) {
        pen.Style = psUserStyle;
        pen.Pattern = FFrame.Style() == fsAltDot ? std::vector<double>{1, 1}
                                                  : std::vector<double>{double(b.FrameWidth), double(b.FrameWidth)};
    } else {
        pen.Style = dbl ? psSolid : PenStyleOf(FFrame.Style());
    }
    // Needed because the pen width was raised to at least 1 above: a frame that is 0 wide must
    // leave no outline. It comes after the style choice so that it overrides it.
    if (FFrame.Color() == clNone || b.FrameWidth == 0) pen.Style = psClear;
    auto draw = [&](int x, int y, int x1, int y1) {
        // A hatched shape over a colour takes two passes: first the plain fill without outline,
        // then the strokes together with the outline.
        if (IsHatch(BrushStyle)) {
            if (Color != clNone) {
                Canvas.Pen = TCanvasPen{clNone, 1, psClear, false, {}};
                Canvas.Brush = {Color, bsSolid};
                DrawShape(Canvas, x, y, x1, y1, b.FrameWidth, ScaleX);
            }
            Canvas.Brush = {FFrame.Color() == clNone ? clBlack : FFrame.Color(), BrushStyle};
        } else {
            // Without a colour, or with a brush that is neither solid nor hatched, the inside
            // stays open and only the outline is drawn.
            Canvas.Brush = {Color, BrushStyle == bsSolid && Color != clNone ? bsSolid : bsClear};
        }
        Canvas.Pen = pen;
        DrawShape(Canvas, x, y, x1, y1, b.FrameWidth, ScaleX);
    };
    draw(b.X, b.Y, b.X1, b.Y1);
    // The double style draws the whole shape again, set in by multiples of the line width. With
    // width 2 a rectangle from 0, 0 to 100, 50 gets an inner one from 4, 4 to 96, 46.
    if (dbl) {
        const int w = std::max(1, b.FrameWidth);
        int x = b.X, y = b.Y, x1 = b.X1, y1 = b.Y1;
        switch (Shape) {
        // Slanted sides come closer together than the inset of the bounds suggests, so triangle
        // and diamond are set in further.
        case skTriangle: x += 4 * w; y += 4 * w; x1 -= 4 * w; y1 -= 2 * w; break;
        case skDiamond: x += 3 * w; y += 3 * w; x1 -= 3 * w; y1 -= 3 * w; break;
        case skDiagonal1:
        // A diagonal has no inside, so its second line is shifted to the right instead of shrunk.
        case skDiagonal2: x += 2 * w; x1 += 2 * w; break;
        default: x += 2 * w; y += 2 * w; x1 -= 2 * w; y1 -= 2 * w; break;
        }
        draw(x, y, x1, y1);
    }
}

// --- picture ---

void TfrxPictureView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground(Canvas, b);
    // The size test also keeps the ratios below from dividing by zero. Without a picture the
    // background and frame are still painted.
    if (FPicture.CanDraw() && FPicture.Width() > 0 && FPicture.Height() > 0) {
        const double pw = FPicture.Width(), ph = FPicture.Height();
        double x = b.X, y = b.Y, w = b.DX, h = b.DY;
        if (Stretched) {
            if (KeepAspectRatio) {
                // The smaller ratio makes the whole picture fit: 100 x 100 in a box of 200 x 100
                // gives k = 1, and centring moves it right by 50.
                const double k = std::min(b.DX / pw, b.DY / ph);
                w = pw * k;
                h = ph * k;
                if (Center) {
                    x += (b.DX - w) / 2;
                    y += (b.DY - h) / 2;
                }
            }
            Canvas.Draw(FPicture, x, y, x + w, y + h, HightQuality, FTransparent, TransparentColor);
        } else {
            // Unstretched, the picture keeps its own size times the scale and may be larger than
            // the box. Centring then gives a negative shift: 160 in a box of 100 starts 30 to the
            // left.
            w = pw * static_cast<double>(ScaleX);
            h = ph * static_cast<double>(ScaleY);
            if (Center) {
                x += (b.DX - w) / 2;
                y += (b.DY - h) / 2;
            }
            // Cuts off what reaches beyond the box. It has to be reset before the frame, whose
            // lines extend past the edge.
            Canvas.SetClipRect(b.X, b.Y, b.X1 + 1, b.Y1 + 1);
            Canvas.Draw(FPicture, x, y, x + w, y + h, HightQuality, FTransparent, TransparentColor);
            Canvas.ResetClip();
        }
    }
    // Comes last so that the picture does not cover the inner half of the lines.
    DrawFrame(Canvas, b);
}

// --- subreport ---

void TfrxSubreport::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    TfrxView::Paint(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    frxSetCanvasFont(Canvas, GetFont(), ScaleY);
    Canvas.TextOut(b.X + 2, b.Y + 2, AnsiToWide(Name()));
}

// --- check box ---

void TfrxCheckBoxView::Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
    TfrxKeptView::Paint(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    const TPaintBox b = BeginDraw(ScaleX, ScaleY, OffsetX, OffsetY);
    const AnsiString checked = Kept().Get("Checked");
    // The state is kept as text. A missing or empty value counts as checked; other than that only
    // "True" in any letter case and "1" do.
    const bool on = checked.empty() || SameText(checked, "True") || checked == "1";
    // Accepts a style by name in any letter case or by its number as text: "csPlus" and "3" both
    // give 3. Anything else gives the default. The index is compared with the enumerators below,
    // so the names must stand in their order.
    auto styleOf = [this](const char* name, std::initializer_list<const char*> values, int def) {
        const AnsiString v = Kept().Get(name);
        int i = 0;
        for (const char* n : values) {
            if (SameText(v, n) || v == IntToStr(i)) return i;
            ++i;
        }
        return def;
    };
    const int style = on ? styleOf("CheckStyle", {"csCross", "csCheck", "csLineCross", "csPlus"}, csCheck)
                         : styleOf("UncheckStyle", {"usEmpty", "usCross", "usLineCross", "usMinus"}, usEmpty);
    const AnsiString colorText = Kept().Get(on ? "CheckColor" : "UncheckColor");
    int32_t color = on ? clBlack : clBlack;
    if (!colorText.empty()) TryStrToInt(colorText, color);
    // The mark follows the shorter side of the box, which is already scaled. For 40 x 20 the size
    // is 20, so the mark reaches 6 pixels each way from the centre with a pen 2.5 wide.
    const int size = std::min(b.DX, b.DY);
    const double cx = b.X + b.DX / 2.0, cy = b.Y + b.DY / 2.0, r = size * 0.3;
    TCanvasPen pen;
    pen.Color = color;
    pen.Width = std::max(1.0, size / 8.0);
    Canvas.Pen = pen;
    // The two style sets share numbers, 1 being a check mark in one and a cross in the other, so a
    // style means something only together with the state.
    const bool cross = on ? (style == csCross || style == csLineCross) : (style == usCross || style == usLineCross);
    if (cross) {
        Canvas.Line(cx - r, cy - r, cx + r, cy + r);
        Canvas.Line(cx - r, cy + r, cx + r, cy - r);
    } else if (on && style == csCheck) {
        // With r = 6 the mark goes from 6 left of the centre down to 2 left and 6 below, then up
        // to 6 right and 6 above.
        Canvas.Line(cx - r, cy, cx - r / 3, cy + r);
        Canvas.Line(cx - r / 3, cy + r, cx + r, cy - r);
    } else if (on && style == csPlus) {
        Canvas.Line(cx - r, cy, cx + r, cy);
        Canvas.Line(cx, cy - r, cx, cy + r);
    } else if (!on && style == usMinus) {
        Canvas.Line(cx - r, cy, cx + r, cy);
    }
}
