/* Stands in for a product script that does nothing: the cheapest process. */
int main(void) {
  return 0;
}
