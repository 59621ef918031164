! A Fortran host as older code calls the library: default REAL and INTEGER
! arrays and no interface block. gfortran names the external subroutine
! initcx as the symbol initcx_ and passes every argument by address, which
! is the library's calling convention.
program sample_implicit
  use sample_io
  implicit none
  real :: t(maxobs), x(maxobs), gtime(maxobs), sxe(maxobs), s0(maxobs), &
    s1(maxobs), betas(4), lams(2), score
  integer :: st(maxobs), istart(maxobs), nevent(maxobs)
  integer :: n, ngroup, i, j, unused
  character(len=512) :: path
  external :: initcx, calcsx, calcsc

  call get_command_argument(1, path)
  call read_sample(trim(path), n, t, st, x)
  call initcx(n, t, ngroup, st, istart, nevent, gtime)
  call calcsx(n, x, ngroup, istart, st, sxe)
  call print_table(n, ngroup, istart, nevent, gtime, sxe)
  call grid(betas, lams)
  unused = 0 ! the ninth argument: an address the routine never reads
  do i = 1, 4
    do j = 1, 2
      call calcsc(betas(i), lams(j), n, x, sxe, istart, ngroup, nevent, &
        unused, score, s1, s0)
      call print_score(betas(i), lams(j), score, ngroup, s0, s1)
    end do
  end do
end program sample_implicit
