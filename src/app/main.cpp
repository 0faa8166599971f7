#include "app/RunDemo.h"

int main() { return quorvane::runDemo(); }
