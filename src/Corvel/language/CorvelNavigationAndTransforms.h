#pragma once

// The Navigate menu's Back, Forward, Next Problem and Previous Problem and
// the Code and Refactor menus' four transforms, installed once at launch.
namespace CorvelNavigationAndTransforms {
void install();
}
