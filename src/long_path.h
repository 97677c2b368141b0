#pragma once

// The part of opening a long path on Windows that needs no system: which
// paths go to the system as given, and the \\?\ form of a long full path.

#include <cstddef>
#include <string>
#include <string_view>

/// Paths of this many UTF-16 units or more are out of reach of the usual
/// forms where the system's long path setting is off (Windows' MAX_PATH).
inline constexpr std::size_t maxPath = 260;

/// True when `path` goes to the system as given, without first being made a
/// full path: it is in the \\?\ or \??\ form already, or it is absolute (a
/// drive path, a UNC path or a \\.\ device path) and shorter than `maxPath`.
bool keepsItsForm(std::u16string_view path);

/// The name under which the system finds `path`, given `full`, the full path
/// the system makes of it (resolving "." and "..", turning "/" into "\" and
/// dropping trailing dots and spaces). A full path shorter than `maxPath`
/// leaves `path` as given, so that forms such as "NUL", "f." or "C:f" keep
/// their usual meaning; a longer one becomes its \\?\ form, which has no
/// length limit: \\?\C:\..., \\?\UNC\server\share\..., or \\?\ for \\.\.
std::u16string longPathName(std::u16string_view path, std::u16string_view full);

/// `longPathName(path, full)` in two parts, `prefix` then `rest`, each lying
/// in constant memory, `path` or `full`: it needs no memory of its own.
struct LongPathParts {
  std::u16string_view prefix;
  std::u16string_view rest;
};
LongPathParts longPathParts(std::u16string_view path, std::u16string_view full);
