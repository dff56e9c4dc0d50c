#!/usr/bin/env python3
"""Writes the program's own icons and bitmaps: flat SVG icons for the icon resource ids and the
theme icon names, PNG strips and caption bitmaps, GIF animations, and two Qt resource lists:

  <out>/uikit_art.qrc   icons/<id>.svg, bitmaps/<id>.png and animations/<id>.gif under the prefix /orvella
  <out>/theme_art.qrc   icons/<Name>.svg and bitmaps/<Name>.png under the prefix /theme

Bitmap strips use magenta (255, 0, 255) where they are transparent, the Information pane's tool bar
(177) green (0, 255, 0).

usage: make_uikit_art.py <output folder>
"""
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- glyphs (white on a 32 x 32 tile)
W = 'fill="none" stroke="#fff" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"'
F = 'fill="#fff"'
GLYPHS = {
    # The VOI curve shapes: left and right triangle, trapezoid, left and right slope.
    "voi_tl": f'<path {W} d="M6 25V7l20 18z"/>',
    "voi_tr": f'<path {W} d="M26 25V7L6 25z"/>',
    "voi_t": f'<path {W} d="M4 25l7-18h10l7 18"/>',
    "voi_lf": f'<path {W} d="M4 25L16 7h12"/>',
    "voi_rf": f'<path {W} d="M4 7h12l12 18"/>',
    "cursor": f'<path {W} d="M16 5v22M5 16h22"/><circle {W} cx="16" cy="16" r="5"/>',
    "bars": f'<path {F} d="M6 24h4V14H6zM12 24h4V8h-4zM18 24h4V12h-4zM24 24h3V18h-3z"/>',
    "lens": f'<circle {W} cx="13" cy="13" r="7"/><path {W} d="M18 18l8 8"/>',
    "scale": f'<path {W} d="M8 8v16M24 8v16"/><circle {F} cx="16" cy="12" r="2"/><circle {F} cx="16" cy="20" r="2"/>',
    "line": f'<path {W} d="M6 26L26 6"/><circle {F} cx="6" cy="26" r="2.5"/><circle {F} cx="26" cy="6" r="2.5"/>',
    "angle": f'<path {W} d="M26 8L6 24h20"/><path {W} d="M13 24a7 7 0 0 0-2-5"/>',
    "arrow": f'<path {W} d="M6 26L25 7M13 7h12v12"/>',
    "point": f'<circle {F} cx="16" cy="16" r="5"/>',
    "erase": f'<path {W} d="M6 20l10-10 8 8-6 6H10zM14 24h12"/>',
    "spline": f'<path {W} d="M5 24C10 4 22 28 27 8"/>',
    "text": f'<path {W} d="M8 8h16M16 8v18"/>',
    "polygon": f'<path {W} d="M6 22L10 7l15 4 2 12-12 4z"/>',
    "rect": f'<rect {W} x="6" y="9" width="20" height="14"/>',
    "ellipse": f'<ellipse {W} cx="16" cy="16" rx="11" ry="7"/>',
    "freehand": f'<path {W} d="M5 20c4-8 6 4 10-4s6 6 12-6"/>',
    "profile": f'<path {W} d="M4 24l6-10 5 6 5-12 8 10"/>',
    "canal": f'<path {W} d="M4 12c8 10 16 10 24 0M4 20c8 10 16 10 24 0"/>',
    "disk": f'<path {W} d="M7 7h15l3 3v15H7z"/><path {F} d="M11 7h9v6h-9z"/>',
    "export": f'<path {W} d="M14 8H7v17h17v-7M16 16L26 6M19 6h7v7"/>',
    "open": f'<path {W} d="M5 9h8l2 3h12v13H5z"/>',
    "print": f'<path {W} d="M9 13V6h14v7M6 13h20v9H6zM10 19h12v7H10z"/>',
    "help": f'<path {W} d="M11 11a5 5 0 1 1 5 5v3"/><circle {F} cx="16" cy="25" r="2"/>',
    "database": f'<ellipse {W} cx="16" cy="9" rx="9" ry="4"/><path {W} d="M7 9v14c0 5 18 5 18 0V9"/>',
    "network": f'<circle {F} cx="8" cy="8" r="3"/><circle {F} cx="24" cy="8" r="3"/><circle {F} cx="16" cy="24" r="3"/><path {W} d="M8 8l8 16 8-16z"/>',
    "camera": f'<path {W} d="M5 11h6l2-3h6l2 3h6v13H5z"/><circle {W} cx="16" cy="17" r="4"/>',
    "grid": f'<path {W} d="M6 6h20v20H6zM16 6v20M6 16h20"/>',
    "panorama": f'<path {W} d="M5 22C10 10 22 10 27 22"/><path {W} d="M6 6h20v20H6z"/>',
    "halves": f'<path {W} d="M6 6h20v20H6zM16 6v20"/><path {W} d="M8 20c2-6 4-6 6 0M18 20c2-6 4-6 6 0"/>',
    "airway": f'<path {W} d="M13 4v10c0 6-6 6-6 14M19 4v10c0 6 6 6 6 14"/>',
    "axial": f'<path {W} d="M6 6h20v20H6z"/><circle {W} cx="16" cy="16" r="6"/>',
    "cross": f'<path {W} d="M6 6h20v20H6zM11 6v20M21 6v20"/>',
    "toolbox": f'<path {W} d="M5 12h22v13H5zM12 12V8h8v4M5 17h22"/>',
    "house": f'<path {W} d="M5 15L16 6l11 9M8 13v12h16V13"/>',
    "stack": f'<path {W} d="M6 10l10-5 10 5-10 5zM6 16l10 5 10-5M6 22l10 5 10-5"/>',
    "recon": f'<circle {W} cx="16" cy="16" r="10"/><path {W} d="M16 6v20M6 16h20"/>',
    "cube": f'<path {W} d="M6 11l10-5 10 5v11l-10 5-10-5zM6 11l10 5 10-5M16 16v11"/>',
    "cutx": f'<path {W} d="M6 11l10-5 10 5v11l-10 5-10-5z"/><path {F} d="M15 6h2v21h-2z"/>',
    "cuty": f'<path {W} d="M6 11l10-5 10 5v11l-10 5-10-5z"/><path {F} d="M6 15l20 0v2H6z"/>',
    "cutz": f'<path {W} d="M6 11l10-5 10 5v11l-10 5-10-5z"/><path {F} d="M6 19l10 5 10-5v2l-10 5-10-5z"/>',
    "undo": f'<path {W} d="M10 8L5 13l5 5M5 13h14a6 6 0 0 1 0 12h-6"/>',
    "ball": f'<circle {W} cx="16" cy="16" r="9"/><path {W} d="M12 12l8 8M20 12l-8 8"/>',
    "rotate": f'<path {W} d="M24 12a9 9 0 1 0 1 8"/><path {W} d="M25 5v7h-7"/>',
    "fliph": f'<path {W} d="M4 16h24M9 11l-5 5 5 5M23 11l5 5-5 5"/>',
    "flipv": f'<path {W} d="M16 4v24M11 9l5-5 5 5M11 23l5 5 5-5"/>',
    "ruler": f'<path {W} d="M4 20L20 4l8 8-16 16zM9 15l3 3M13 11l3 3M17 7l3 3"/>',
    "eye": f'<path {W} d="M4 16c6-9 18-9 24 0-6 9-18 9-24 0z"/><circle {F} cx="16" cy="16" r="4"/>',
    "slice": f'<path {W} d="M6 11l10-5 10 5v11l-10 5-10-5z"/><path {F} d="M11 14h10v5H11z"/>',
    "warning": f'<path {W} d="M16 5l12 21H4z"/><path {W} d="M16 12v7"/><circle {F} cx="16" cy="23" r="1.5"/>',
    "pause": f'<path {F} d="M9 7h5v18H9zM18 7h5v18h-5z"/>',
    "exit": f'<path {W} d="M13 6H6v20h7M14 16h13M22 11l5 5-5 5"/>',
    "about": f'<circle {W} cx="16" cy="16" r="11"/><path {W} d="M16 14v8"/><circle {F} cx="16" cy="10" r="1.5"/>',
    "sharpen": f'<path {W} d="M5 25L16 6l11 19z"/><path {W} d="M16 13v8"/>',
    "emboss": f'<path {W} d="M6 10h14v14H6z"/><path {F} d="M12 6h14v14h-4V10H12z"/>',
    "shadow": f'<path {W} d="M6 6h14v14H6z"/><path {F} d="M22 10h4v16H10v-4h12z"/>',
}

COLOURS = ["#2f6db5", "#2f8f5b", "#b5622f", "#7a3fb0", "#b53f5e", "#3f8fa8", "#8a7a2a", "#555f6e"]

# Icon resources the program falls back to without a theme: id -> glyph.
RESOURCE_ICONS = {
    372: "cursor", 373: "cursor", 374: "lens", 375: "erase", 376: "line", 378: "export", 379: "open",
    380: "disk", 383: "open", 392: "spline", 405: "point", 407: "bars", 408: "scale", 414: "axial",
    415: "panorama", 416: "cross", 417: "pause", 418: "exit", 426: "angle", 429: "warning",
    431: "print", 441: "camera", 451: "help", 455: "fliph", 456: "flipv", 457: "rotate",
    486: "text", 128: "axial", 434: "open",
    465: "voi_tl", 466: "voi_tr", 467: "voi_t", 468: "voi_lf", 469: "voi_rf",
    # The exported-data viewer's commands and panes.
    187: "lens", 188: "help", 191: "point", 192: "exit", 193: "erase", 194: "bars", 197: "line", 198: "scale",
    199: "undo", 200: "arrow", 201: "about", 209: "angle", 210: "ruler", 211: "export", 213: "grid",
    214: "sharpen", 215: "emboss", 216: "shadow",
}

# Theme icon names -> glyph.
THEME_ICONS = {
    "Pellar_Help": "help", "Pellar_PatientInfo": "about", "Pellar_MoveToPreviousAnnotation": "undo",
    "Pellar_MoveToNextAnnotation": "arrow", "Pellar_RulerOnOff": "ruler", "Pellar_EditCopy": "stack",
    "Pellar_CopyXYZ": "grid", "Voxa_ImageInfoImageInfo": "text", "Ravo_MaskCutDynamic": "cube", "Ravo_MaskCutUNDO": "undo",
    "Ravo_MaskCutX": "cutx", "Ravo_MaskCutXLeft": "cutx", "Ravo_MaskCutY": "cuty",
    "Ravo_MaskCutYBack": "cuty", "Ravo_MaskCutZ": "cutz", "Ravo_MaskCutZLower": "cutz",
    "Ravo_MaskDeleteBall": "ball", "Varnel_Ellipse": "ellipse", "Varnel_Line": "line",
    "Varnel_Polygon": "polygon", "Varnel_Rectangle": "rect", "Voxa_3DPartialSlice": "slice",
    "Voxa_AnnotationAngle": "angle", "Voxa_AnnotationArrow": "arrow", "Voxa_AnnotationLength": "line",
    "Voxa_AnnotationMandibularCanal": "canal", "Voxa_AnnotationPoint": "point",
    "Voxa_AnnotationText": "text", "Voxa_AnnotationToolErase": "erase",
    "Voxa_AnnotationToolMagnify": "lens", "Voxa_AnnotationToolSpline": "spline",
    "Voxa_CallScout": "eye", "Voxa_CategoryData": "stack", "Voxa_CategoryMain": "house",
    "Voxa_CategoryZRKD": "recon", "Voxa_DBSnapShot": "database", "Voxa_DatasetExport": "export",
    "Voxa_DatasetOpen": "open", "Voxa_DatasetPrint": "print", "Voxa_DatasetSave": "disk",
    "Voxa_DicomSnapShot": "network", "Voxa_FreehandDrawing": "freehand",
    "Voxa_GUILayoutAirway": "airway", "Voxa_GUILayoutAxial": "axial",
    "Voxa_GUILayoutCrossSection": "cross", "Voxa_GUILayoutHistogram": "bars",
    "Voxa_GUILayoutPanorama": "panorama", "Voxa_GUILayoutSLNR": "panorama",
    "Voxa_GUILayoutToolbox": "toolbox", "Voxa_GUILayoutXYZ": "grid", "Voxa_GUILayoutXreverse": "fliph",
    "Voxa_GUILayoutZreverse": "flipv", "Voxa_GUIScale1to1": "scale", "Voxa_ImageInfoXYZCursor": "cursor",
    "Voxa_ImageOutputWithRuler": "ruler", "Voxa_LineProfileTool": "profile",
    "Voxa_PrintSnapShot": "camera", "Voxa_Rotate_Back": "rotate", "Voxa_Rotate_Bottom": "rotate",
    "Voxa_Rotate_Front": "rotate", "Voxa_Rotate_Left": "rotate", "Voxa_Rotate_Original": "cube",
    "Voxa_Rotate_Right": "rotate", "Voxa_Rotate_Saved": "disk", "Voxa_Rotate_Top": "rotate",
    "Voxa_TMJView": "halves", "Voxa_DicomSave": "export", "Voxa_DicomStore": "network",
    "Voxa_ReSliceSavingTo2D": "slice", "Voxa_SavingToDatabase": "database", "Voxa_SavingToHardDisk": "disk",
    "Voxa_VolumeData": "cube", "Voxa_Dataset": "disk", "Voxa_DatasetNew": "open",
    "Voxa_SnapShotTool": "camera", "Voxa_CutVolume": "cutz",
    "Voxa_AnnotationObject": "ruler", "Voxa_MarkAirway": "airway", "Voxa_Annotation": "text",
    "Voxa_CategoryAnnotationAnnotationlistTitleAnnotation": "text",
    "Voxa_CategoryAnnotationAndImplantlistTitleCheckBox": "point",
    "Voxa_CategoryAnnotationAndImplantlistTitleLock": "disk", "Voxa_CategoryAnnotationAndImplantlistUnLock": "open",
    "Voxa_CategoryAnnotationAndImplantlistLock": "disk", "Voxa_CategoryAnnotationAnnotationlistDistance": "line",
    "Voxa_CategoryAnnotationAnnotationlistAngle": "angle", "Voxa_CategoryAnnotationAnnotationlistArrow": "arrow",
    "Voxa_CategoryAnnotationAnnotationlistText": "text", "Voxa_CategoryAnnotationAnnotationlistPartialSlice": "slice",
    "Voxa_CategoryAnnotationToolNerve": "canal", "Voxa_CategoryImplantImplantlistImplant": "ruler",
}


def svg_icon(glyph, colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            f'<rect x="1" y="1" width="30" height="30" rx="5" fill="{colour}"/>{GLYPHS[glyph]}</svg>\n')


def colour_of(key):
    return COLOURS[sum(key.encode()) % len(COLOURS)]


# ---------------------------------------------------------------- bitmaps
MAGENTA = (255, 0, 255)


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.px = [[fill] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):  # inclusive-exclusive
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.px[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0 + 1, colour)
        self.rect(x0, y1 - 1, x1, y1, colour)
        self.rect(x0, y0, x0 + 1, y1, colour)
        self.rect(x1 - 1, y0, x1, y1, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px[y][x] = colour

    def triangle(self, points, colour):
        (ax, ay), (bx, by), (cx, cy) = points

        def side(px, py, x0, y0, x1, y1):
            return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)

        for y in range(self.height):
            for x in range(self.width):
                px, py = x + 0.5, y + 0.5
                s = [side(px, py, ax, ay, bx, by), side(px, py, bx, by, cx, cy), side(px, py, cx, cy, ax, ay)]
                if all(v >= 0 for v in s) or all(v <= 0 for v in s):
                    self.px[y][x] = colour

    def png(self):
        raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


BLUE, GREEN, ORANGE, PURPLE, DARK = (47, 109, 181), (47, 143, 91), (181, 98, 47), (122, 63, 176), (40, 44, 52)


def draw_layout_tile(c, x0, size, kind):
    """Layout tab images: 0 TMJ, 1 SLNR, 2 XYZ, 3 airway."""
    s = size
    c.frame(x0 + 1, 1, x0 + s - 1, s - 1, DARK)
    if kind == 0:  # two halves
        c.rect(x0 + s // 2, 1, x0 + s // 2 + 1, s - 1, DARK)
        c.rect(x0 + 3, s // 2, x0 + s // 2 - 1, s // 2 + 2, ORANGE)
        c.rect(x0 + s // 2 + 2, s // 2, x0 + s - 3, s // 2 + 2, ORANGE)
    elif kind == 1:  # panorama band over three small views
        c.rect(x0 + 2, 3, x0 + s - 2, s // 2, GREEN)
        for i in range(3):
            c.rect(x0 + 3 + i * (s - 4) // 3, s // 2 + 2, x0 + 1 + (i + 1) * (s - 4) // 3, s - 3, BLUE)
    elif kind == 2:  # four quadrants
        h = s // 2
        c.rect(x0 + 2, 2, x0 + h, h, BLUE)
        c.rect(x0 + h + 1, 2, x0 + s - 2, h, GREEN)
        c.rect(x0 + 2, h + 1, x0 + h, s - 2, ORANGE)
        c.rect(x0 + h + 1, h + 1, x0 + s - 2, s - 2, PURPLE)
    else:  # airway tube
        c.rect(x0 + s // 2 - 3, 2, x0 + s // 2 - 1, s - 2, BLUE)
        c.rect(x0 + s // 2 + 1, 2, x0 + s // 2 + 3, s - 2, BLUE)


def draw_category_tile(c, x0, size, kind):
    """Category images in the order Main, Settings, Data, Reconstruction."""
    s = size
    m = max(1, s // 8)
    if kind == 0:  # house
        c.triangle([(x0 + s / 2, m), (x0 + m, s / 2), (x0 + s - m, s / 2)], BLUE)
        c.rect(x0 + 2 * m, s // 2, x0 + s - 2 * m, s - m, BLUE)
    elif kind == 1:  # tool box
        c.rect(x0 + m, s // 3, x0 + s - m, s - m, ORANGE)
        c.frame(x0 + s // 3, m, x0 + s - s // 3, s // 3 + 1, ORANGE)
    elif kind == 2:  # stacked sheets
        for i in range(3):
            c.rect(x0 + m + i * m, m + i * (s // 4), x0 + s - 3 * m + i * m, m + i * (s // 4) + s // 3, GREEN if i != 1 else DARK)
    else:  # target circle
        c.disc(x0 + s / 2, s / 2, s / 2 - m, PURPLE)
        c.disc(x0 + s / 2, s / 2, s / 4, MAGENTA)


def draw_annotation_tile(c, x0, size, kind):
    """Annotation list images: 0 title, 1 check box, 2 lock title, 3 unlocked, 4 locked, 5 length,
    6 angle, 7 arrow, 8 text, 9 partial slice, 10 nerve canal, 11 implant, 12 line, 13 rectangle,
    14 ellipse."""
    s = size
    if kind == 0:
        c.rect(x0 + 3, 3, x0 + s - 3, 5, DARK)
        c.rect(x0 + 3, 7, x0 + s - 5, 9, DARK)
        c.rect(x0 + 3, 11, x0 + s - 4, 13, DARK)
    elif kind == 1:
        c.frame(x0 + 3, 3, x0 + s - 3, s - 3, DARK)
        c.rect(x0 + 6, 7, x0 + 8, 11, GREEN)
        c.rect(x0 + 8, 5, x0 + 10, 9, GREEN)
    elif kind in (2, 4):
        c.frame(x0 + 5, 2, x0 + s - 5, 8, DARK)
        c.rect(x0 + 3, 7, x0 + s - 3, s - 2, ORANGE)
    elif kind == 3:
        c.frame(x0 + 8, 1, x0 + s - 2, 7, DARK)
        c.rect(x0 + 3, 7, x0 + s - 5, s - 2, GREEN)
    elif kind == 5:
        for i in range(s - 4):
            c.rect(x0 + 2 + i, s - 3 - i, x0 + 4 + i, s - 1 - i, BLUE)
    elif kind == 6:
        c.rect(x0 + 2, s - 4, x0 + s - 2, s - 2, BLUE)
        for i in range(s - 5):
            c.rect(x0 + 2 + i, s - 4 - i, x0 + 4 + i, s - 2 - i, BLUE)
    elif kind == 7:
        for i in range(s - 6):
            c.rect(x0 + 2 + i, s - 3 - i, x0 + 4 + i, s - 1 - i, PURPLE)
        c.triangle([(x0 + s - 2, 2), (x0 + s - 8, 3), (x0 + s - 3, 8)], PURPLE)
    elif kind == 8:
        c.rect(x0 + 3, 3, x0 + s - 3, 5, DARK)
        c.rect(x0 + s // 2 - 1, 3, x0 + s // 2 + 1, s - 3, DARK)
    elif kind == 9:
        c.frame(x0 + 2, 2, x0 + s - 2, s - 2, BLUE)
        c.rect(x0 + 4, 7, x0 + s - 4, 9, ORANGE)
    elif kind == 10:
        c.rect(x0 + 2, 5, x0 + s - 2, 7, ORANGE)
        c.rect(x0 + 2, 10, x0 + s - 2, 12, ORANGE)
    elif kind == 11:
        c.rect(x0 + 6, 2, x0 + s - 6, s - 2, DARK)
        for y in range(4, s - 2, 3):
            c.rect(x0 + 4, y, x0 + s - 4, y + 1, DARK)
    elif kind == 12:
        for i in range(s - 4):
            c.rect(x0 + 2 + i, s - 3 - i, x0 + 3 + i, s - 2 - i, GREEN)
    elif kind == 13:
        c.frame(x0 + 2, 4, x0 + s - 2, s - 4, GREEN)
    else:
        c.disc(x0 + s / 2, s / 2, s / 2 - 2, GREEN)
        c.disc(x0 + s / 2, s / 2, s / 2 - 4, MAGENTA)


def draw_data_set_tile(c, x0, size, kind):
    """Open Data Set images: 0 unused, 1 volume (a stack of slices), 2 viewing state (a page)."""
    s = size
    m = max(1, s // 8)
    if kind == 1:
        for i in range(3):
            c.rect(x0 + m + i * m, m + i * m, x0 + s - 3 * m + i * m, s - 3 * m + i * m, BLUE if i != 1 else DARK)
    elif kind == 2:
        c.rect(x0 + 2 * m, m, x0 + s - 2 * m, s - m, DARK)
        c.rect(x0 + 2 * m + 1, m + 1, x0 + s - 2 * m - 1, s - m - 1, (255, 255, 255))
        for y in range(3 * m, s - 2 * m, max(2, s // 6)):
            c.rect(x0 + 3 * m, y, x0 + s - 3 * m, y + max(1, m // 2), GREEN)


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


# The exported-data viewer's tool bar strips (32 x 32 buttons, separators take no image).
PELLAR_TOOLBARS = {
    128: ["fliph", "flipv", "scale", "cursor", "text", "about"],
    142: ["undo", "arrow", "line", "angle", "line3d", "lens", "point", "erase"],
    144: ["bars", "sharpen", "emboss", "shadow"],
}


def draw_toolbar_tile(c, x0, size, kind):
    """A coloured tile with a white mark, as the program's icons look."""
    s, white = size, (255, 255, 255)
    c.rect(x0 + 1, 1, x0 + s - 1, s - 1, rgb(colour_of(kind)))
    mid = s // 2

    def diagonal(x_from, y_from, length):
        for i in range(length):
            c.rect(x0 + x_from + i, y_from - i - 2, x0 + x_from + i + 3, y_from - i + 1, white)

    if kind == "fliph":
        c.rect(x0 + 6, mid - 1, x0 + s - 6, mid + 2, white)
        c.triangle([(x0 + 4, mid), (x0 + 10, mid - 6), (x0 + 10, mid + 6)], white)
        c.triangle([(x0 + s - 4, mid), (x0 + s - 10, mid - 6), (x0 + s - 10, mid + 6)], white)
    elif kind == "flipv":
        c.rect(x0 + mid - 1, 6, x0 + mid + 2, s - 6, white)
        c.triangle([(x0 + mid, 4), (x0 + mid - 6, 10), (x0 + mid + 6, 10)], white)
        c.triangle([(x0 + mid, s - 4), (x0 + mid - 6, s - 10), (x0 + mid + 6, s - 10)], white)
    elif kind == "scale":
        c.rect(x0 + 7, 7, x0 + 10, s - 7, white)
        c.rect(x0 + s - 10, 7, x0 + s - 7, s - 7, white)
        c.disc(x0 + mid, 12, 2, white)
        c.disc(x0 + mid, s - 12, 2, white)
    elif kind == "cursor":
        c.rect(x0 + mid - 1, 5, x0 + mid + 2, s - 5, white)
        c.rect(x0 + 5, mid - 1, x0 + s - 5, mid + 2, white)
    elif kind == "text":
        c.rect(x0 + 8, 7, x0 + s - 8, 10, white)
        c.rect(x0 + mid - 1, 7, x0 + mid + 2, s - 6, white)
    elif kind == "about":
        c.disc(x0 + mid, 10, 2.5, white)
        c.rect(x0 + mid - 1, 14, x0 + mid + 2, s - 7, white)
    elif kind == "undo":
        c.triangle([(x0 + 7, mid), (x0 + s - 9, 7), (x0 + s - 9, s - 7)], white)
    elif kind == "arrow":
        c.triangle([(x0 + s - 7, mid), (x0 + 9, 7), (x0 + 9, s - 7)], white)
    elif kind == "line":
        diagonal(6, s - 6, s - 14)
    elif kind == "angle":
        c.rect(x0 + 6, s - 9, x0 + s - 6, s - 6, white)
        diagonal(6, s - 7, s - 14)
    elif kind == "line3d":
        diagonal(6, s - 6, s - 14)
        c.rect(x0 + 6, 6, x0 + 13, 13, white)
    elif kind == "lens":
        c.disc(x0 + 13, 13, 7, white)
        c.disc(x0 + 13, 13, 4, rgb(colour_of(kind)))
        diagonal(17, s - 6, 9)
    elif kind == "point":
        c.disc(x0 + mid, mid, 5, white)
    elif kind == "erase":
        c.rect(x0 + 8, 10, x0 + s - 8, s - 10, white)
    elif kind == "bars":
        for i, height in enumerate((10, 16, 12, 6)):
            c.rect(x0 + 6 + 5 * i, s - 6 - height, x0 + 9 + 5 * i, s - 6, white)
    elif kind == "sharpen":
        c.triangle([(x0 + mid, 6), (x0 + 6, s - 7), (x0 + s - 6, s - 7)], white)
    elif kind == "emboss":
        c.frame(x0 + 6, 10, x0 + 20, 24, white)
        c.rect(x0 + 12, 6, x0 + 26, 10, white)
        c.rect(x0 + 22, 6, x0 + 26, 20, white)
    else:  # shadow
        c.frame(x0 + 6, 6, x0 + 20, 20, white)
        c.rect(x0 + 10, 22, x0 + 26, 26, white)
        c.rect(x0 + 22, 10, x0 + 26, 26, white)


# The Information pane's tool bar (16 x 16 buttons, green transparent): categorized, alphabetic.
PANE_MASK = (0, 255, 0)


def draw_grid_order_tile(c, x0, size, kind):
    """0: two groups of indented rows under their headings; 1: rows sorted, with a downward arrow."""
    if kind == 0:
        for top in (1, 9):
            c.rect(x0 + 1, top, x0 + 9, top + 2, DARK)
            c.rect(x0 + 4, top + 3, x0 + 15, top + 4, BLUE)
            c.rect(x0 + 4, top + 5, x0 + 13, top + 6, BLUE)
    else:
        for i, length in enumerate((3, 5, 7, 9)):
            c.rect(x0 + 1, 1 + 4 * i, x0 + 1 + length, 3 + 4 * i, DARK)
        c.rect(x0 + 12, 1, x0 + 14, 10, BLUE)
        c.triangle([(x0 + 13, 15), (x0 + 10, 10), (x0 + 16, 10)], BLUE)


def grid_order_strip():
    c = Canvas(32, 16, PANE_MASK)
    for i in range(2):
        draw_grid_order_tile(c, 16 * i, 16, i)
    return c


def toolbar_strip(kinds):
    c = Canvas(32 * len(kinds), 32, MAGENTA)
    for i, kind in enumerate(kinds):
        draw_toolbar_tile(c, 32 * i, 32, kind)
    return c


def strip(size, count, draw):
    c = Canvas(size * count, size, MAGENTA)
    for i in range(count):
        draw(c, i * size, size, i)
    return c


def template_page():
    """The thumbnail of a print template without its own: a page with lines of text."""
    c = Canvas(128, 128, MAGENTA)
    c.rect(24, 8, 104, 120, (255, 255, 255))
    c.frame(24, 8, 104, 120, DARK)
    for y in range(24, 108, 12):
        c.rect(34, y, 94 if y % 36 else 70, y + 4, (160, 170, 185))
    return c


def caption_bitmap(expanded):
    c = Canvas(16, 16, (214, 226, 242))
    if expanded:
        c.triangle([(3, 5), (13, 5), (8, 11)], DARK)
    else:
        c.triangle([(5, 3), (11, 8), (5, 13)], DARK)
    return c


def texture():
    c = Canvas(64, 64, (0, 0, 0))
    for y in range(64):
        for x in range(64):
            v = 226 + ((x * 7 + y * 13) % 9) - 4 - y // 16
            c.px[y][x] = (v - 12, v - 6, v)
    return c


def gif(frames, palette, delay_ms):
    """An endlessly looping GIF of frames of palette indices (index 0 transparent). Codes stay 9 bits
    wide: the table is cleared before it grows past them."""
    height, width = len(frames[0]), len(frames[0][0])
    table = b"".join(bytes(c) for c in palette) + b"\x00" * (3 * (256 - len(palette)))
    out = [b"GIF89a", struct.pack("<HHBBB", width, height, 0xF7, 0, 0), table,
           b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"]
    for frame in frames:
        # Restore to the (transparent) background after each frame.
        out.append(b"\x21\xf9\x04\x09" + struct.pack("<H", delay_ms // 10) + b"\x00\x00")
        out.append(b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0))
        codes = []
        pixels = [i for row in frame for i in row]
        for start in range(0, len(pixels), 250):
            codes.append(256)
            codes.extend(pixels[start:start + 250])
        codes.append(257)
        bits = nbits = 0
        data = bytearray()
        for code in codes:
            bits |= code << nbits
            nbits += 9
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 0xFF)
        out.append(b"\x08")
        for i in range(0, len(data), 255):
            out.append(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255]))
        out.append(b"\x00")
    out.append(b"\x3b")
    return b"".join(out)


def export_animation():
    """Slices leaving a stack on the left for a folder on the right, one sheet in flight per frame."""
    palette = [(0, 0, 0), DARK, (255, 255, 255), (240, 200, 80), (190, 150, 50)] + [(40 + 30 * i,) * 3 for i in range(4)]
    width, height, count = 320, 44, 12
    frames = []
    for n in range(count):
        c = Canvas(width, height, 0)
        for i in range(4):  # the stack of slices
            x, y = 20 + 4 * i, 8 + 3 * i
            c.rect(x, y, x + 26, y + 26, 5 + i)
            c.frame(x, y, x + 26, y + 26, 1)
        c.rect(262, 12, 277, 17, 4)  # the folder: tab, then body
        c.rect(262, 16, 305, 39, 3)
        c.frame(262, 16, 305, 39, 1)
        t = (n + 0.5) / count  # the sheet flies on an arc
        x = int(56 + t * (270 - 56))
        y = int(22 - 18 * 4 * t * (1 - t))
        c.rect(x, y, x + 16, y + 20, 2)
        c.frame(x, y, x + 16, y + 20, 1)
        for row in range(y + 5, y + 16, 4):
            c.rect(x + 3, row, x + 13, row + 1, 1)
        frames.append(c.px)
    return gif(frames, palette, 80)


# ---------------------------------------------------------------- output
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def qrc(prefix, files):
    rows = "".join(f"    <file>{f}</file>\n" for f in sorted(files))
    return f'<!DOCTYPE RCC><RCC version="1.0">\n  <qresource prefix="{prefix}">\n{rows}  </qresource>\n</RCC>\n'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    program = []
    for rid, glyph in RESOURCE_ICONS.items():
        name = f"icons/{rid}.svg"
        write(os.path.join(out, "program", name), svg_icon(glyph, colour_of(str(rid))))
        program.append(name)
    bitmaps = {
        438: strip(16, 4, draw_layout_tile),
        477: strip(16, 4, draw_category_tile),
        478: strip(24, 4, draw_category_tile),
        433: template_page(),
        474: strip(16, 15, draw_annotation_tile),
        582: strip(32, 3, draw_data_set_tile),
        583: strip(16, 3, draw_data_set_tile),
    }
    for rid, kinds in PELLAR_TOOLBARS.items():
        bitmaps[rid] = toolbar_strip(kinds)
    bitmaps[177] = grid_order_strip()
    for rid, canvas in bitmaps.items():
        name = f"bitmaps/{rid}.png"
        write(os.path.join(out, "program", name), canvas.png())
        program.append(name)
    # Animation 220: files going into a folder (the slice export's progress).
    write(os.path.join(out, "program", "animations/220.gif"), export_animation())
    program.append("animations/220.gif")
    theme = []
    for icon, glyph in THEME_ICONS.items():
        name = f"icons/{icon}.svg"
        write(os.path.join(out, "theme", name), svg_icon(glyph, colour_of(icon)))
        theme.append(name)
    for name, canvas in {"Unroll": caption_bitmap(False), "Rollup": caption_bitmap(True), "Texture": texture()}.items():
        path = f"bitmaps/{name}.png"
        write(os.path.join(out, "theme", path), canvas.png())
        theme.append(path)
    write(os.path.join(out, "program", "uikit_art.qrc"), qrc("/orvella", program))
    write(os.path.join(out, "theme", "theme_art.qrc"), qrc("/theme", theme))


if __name__ == "__main__":
    main()
