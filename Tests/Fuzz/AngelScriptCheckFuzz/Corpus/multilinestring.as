class Door
{
  string label = "a
}
b";update(float dt)
  override { }
}
