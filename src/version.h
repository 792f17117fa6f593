#pragma once

// The program's name, version and the names it is known by outside.
inline constexpr char APP_NAME[] = "Quorel";
inline constexpr char APP_VERSION[] = "26.10-1";
// Organisation under which the per-user settings are stored.
inline constexpr char ORGANIZATION_NAME[] = "Varnook";
inline constexpr char MANUAL_URL[] = "https://varnook.example.com/apps/quorel/manual/";
