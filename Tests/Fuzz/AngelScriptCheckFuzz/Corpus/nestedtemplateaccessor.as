class C { array<array<int>> x { get; } }
