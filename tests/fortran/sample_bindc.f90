! A Fortran host with explicit bind(C) interfaces to the routines: the
! compiler checks every argument's kind and rank, and the ninth argument of
! calcsc_ is the untyped address the C header declares, here null.
program sample_bindc
  use, intrinsic :: iso_c_binding, only: c_float, c_int32_t, c_ptr, c_null_ptr
  use sample_io
  implicit none
  interface
    subroutine initcx(n, obstime, ngroup, status, istart, nevent, gtime) &
        bind(C, name='initcx_')
      import :: c_float, c_int32_t
      integer(c_int32_t), intent(in) :: n, status(*)
      real(c_float), intent(in) :: obstime(*)
      integer(c_int32_t), intent(out) :: ngroup, istart(*), nevent(*)
      real(c_float), intent(out) :: gtime(*)
    end subroutine initcx
    subroutine calcsx(n, x, ngroup, istart, status, sxe) bind(C, name='calcsx_')
      import :: c_float, c_int32_t
      integer(c_int32_t), intent(in) :: n, ngroup, istart(*), status(*)
      real(c_float), intent(in) :: x(*)
      real(c_float), intent(out) :: sxe(*)
    end subroutine calcsx
    subroutine calcsc(beta, lam, n, x, sxe, istart, ngroup, nevent, unused, &
        score, s1, s0) bind(C, name='calcsc_')
      import :: c_float, c_int32_t, c_ptr
      real(c_float), intent(in) :: beta, lam, x(*), sxe(*)
      integer(c_int32_t), intent(in) :: n, istart(*), ngroup, nevent(*)
      type(c_ptr), value :: unused
      real(c_float), intent(out) :: score, s1(*), s0(*)
    end subroutine calcsc
  end interface
  real(c_float) :: t(maxobs), x(maxobs), gtime(maxobs), sxe(maxobs), &
    s0(maxobs), s1(maxobs), betas(4), lams(2), score
  integer(c_int32_t) :: st(maxobs), istart(maxobs), nevent(maxobs), n, ngroup
  integer :: i, j
  character(len=512) :: path

  call get_command_argument(1, path)
  call read_sample(trim(path), n, t, st, x)
  call initcx(n, t, ngroup, st, istart, nevent, gtime)
  call calcsx(n, x, ngroup, istart, st, sxe)
  call print_table(n, ngroup, istart, nevent, gtime, sxe)
  call grid(betas, lams)
  do i = 1, 4
    do j = 1, 2
      call calcsc(betas(i), lams(j), n, x, sxe, istart, ngroup, nevent, &
        c_null_ptr, score, s1, s0)
      call print_score(betas(i), lams(j), score, ngroup, s0, s1)
    end do
  end do
end program sample_bindc
