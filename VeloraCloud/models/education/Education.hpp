#pragma once

// The education module's namespace. It declares no record types yet, so the
// "education" schema registers none and adds no table.
namespace Education {}
