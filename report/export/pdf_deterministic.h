// The PDF file Qt's writer made, copied as it is but for what would differ
// between runs or mislead readers: the creation date goes, the file gets an
// identifier made from its contents, and the fonts' names carry the subset
// tag of their descriptors. Every object keeps its place and length, so the
// cross-reference table stays valid and nothing is held but a few small
// objects: a long report costs no memory here.
#pragma once

#include <string>

class TStream;

// False, with nothing written, when the file is not laid out as Qt writes
// it (one cross-reference table, objects in ascending places); EReadError,
// EWriteError.
bool CopyPdfDeterministic(const std::string& PdfFile, TStream& Out);
